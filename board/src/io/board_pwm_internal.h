/* Internals of the PWM, backlight and beeper module that tests reach. */
#ifndef ZEL_BOARD_PWM_INTERNAL_H
#define ZEL_BOARD_PWM_INTERNAL_H

#include "board_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while a beep or a pattern is under way. */
ZEL_BOARD_INTERNAL int zel_beep_busy(void);
/* The next `n` beep-thread starts fail as if the system refused them. */
ZEL_BOARD_INTERNAL void zel_beep_fail_thread_starts(int n);
/* Forgets the kept descriptors (closing them), for a fresh test. */
ZEL_BOARD_INTERNAL void zel_pwm_reset(void);

#ifdef __cplusplus
}
#endif

#endif
