#pragma once
// Time-outs of the RTSP reachability probe. Tests shorten them; the running
// system keeps the defaults.
namespace zel {
namespace internal {

constexpr int kRtspDefaultTimeoutMs = 3000;

// Milliseconds to wait for one address to accept the connection.
int rtspConnectTimeoutMs();
void setRtspConnectTimeoutMs(int ms);

// Milliseconds to wait for the server's reply once the request is sent.
int rtspRecvTimeoutMs();
void setRtspRecvTimeoutMs(int ms);

}  // namespace internal
}  // namespace zel
