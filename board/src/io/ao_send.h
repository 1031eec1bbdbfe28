/* The WAV playback's send thread and the state it shares with the set-up in
 * audio_out.c. The thread's loop, its pause gate and its start and stop are
 * one protocol over one lock; they stand apart from the device set-up so
 * that protocol reads in one place. */
#ifndef ZEL_AO_SEND_H
#define ZEL_AO_SEND_H

#include <stdatomic.h>
#include <stdint.h>
#include <sys/types.h>

/* The playback state (audio_out.c holds it and its reset values). */

/* Set up before the send thread starts, unchanged while it runs. */
extern int AoDevId, AoChn;
extern int AoReadFd;
extern off_t g_data_offset;
extern uint32_t g_data_size;
extern int s32NeedSize;
extern uint8_t u8TempBuf[4096];
extern int g_tid_valid; /* a send thread is recorded (running, or ended and not joined) */

/* Shared with the send thread. */
extern atomic_uint play_Sta; /* 0 stopped, 1 playing, 2 paused */
extern atomic_uint curFram;
extern atomic_uint u32RunTime;
extern atomic_int bAoExit;

/* The pause gate's one-time set-up; every entry point runs it first. */
void zel_ao_send_once(void);
/* Starts the send thread on AoReadFd, playing from here on. 0, or -1 after a
 * printed reason (nothing recorded then). */
int zel_ao_send_start(void);
/* Stops and joins a recorded send thread and closes its file. */
void zel_ao_send_stop(void);

#endif
