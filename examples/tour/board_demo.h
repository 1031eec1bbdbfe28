#pragma once
// The demo's steps with the board library.

// Plays a WAV file through the board's audio out into the stand-in SDK's
// sink; true when every data byte arrived.
bool showWavePlayback();
// Makes a 2-second clip and plays it on the media player's channel 0 into
// the stand-in display and sound; true when it played to its end.
bool showMediaPlayer();
