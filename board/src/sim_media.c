/* Host keyboard text and sound playback of the desktop build. The desktop
 * has neither a keyboard event source nor an audio device wired to the
 * panel simulation, so these report nothing and play nothing; they exist so
 * that the core's keyboard worker and wave player find their entry points. */
#include "zel_board_sim.h"

int sdl_keyboard_read_driver(char* buf) {
    (void)buf;
    return 0;
}

int playWaveSDL(const char* path, int mode, int volume) {
    (void)path;
    (void)mode;
    (void)volume;
    return 0;
}

int pauseWaveSDL(void) { return 0; }

int resumeWaveSDL(void) { return 0; }
