#pragma once
// The demo's steps with the board library.

// Plays a WAV file through the board's audio out into the stand-in SDK's
// sink; true when every data byte arrived.
bool showWavePlayback();
