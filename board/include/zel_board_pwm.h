/* Board support library: PWM channels through sysfs, the display backlight
 * (channel 0, level 0-100 stored under the environment key "backlight") and
 * the beeper (channel 1). Messages go to standard output. */
#ifndef ZEL_BOARD_PWM_H
#define ZEL_BOARD_PWM_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Generic channels 0-3 (a channel above 3: -1 at once, nothing touched). A
 * channel not exported yet is exported on first use. Setters and export
 * answer 1 done, -1 failure; getters the value read, -1 failure. */
ZEL_ASSETS_API int zel_pwm_export(uint8_t channel);
ZEL_ASSETS_API int zel_pwm_unexport(uint8_t channel);
ZEL_ASSETS_API int zel_pwm_period_set(uint8_t channel, int32_t period);
ZEL_ASSETS_API int zel_pwm_period_get(uint8_t channel);
ZEL_ASSETS_API int zel_pwm_duty_set(uint8_t channel, int32_t duty);
ZEL_ASSETS_API int zel_pwm_duty_get(uint8_t channel);
ZEL_ASSETS_API int zel_pwm_enable_set(uint8_t channel, uint8_t enable);
ZEL_ASSETS_API int zel_pwm_enable_get(uint8_t channel);
/* Non-zero writes "inversed", 0 "normal". */
ZEL_ASSETS_API int zel_pwm_polarity_set(uint8_t channel, uint8_t inversed);
/* 0 "normal", 1 "inversed", -1 anything else or a failure. */
ZEL_ASSETS_API int zel_pwm_polarity_get(uint8_t channel);

/* Backlight: set-up exports channel 0 with period 100000, enables it and
 * keeps its duty file open; levels above 100 are written as 100; nothing is
 * written while the channel is not set up (setBackLight: 0 written, -1 not
 * set up or the write refused). getBackLight applies and returns the stored
 * level (50, stored, when none is). */
ZEL_ASSETS_API int backlight_setup(void);
ZEL_ASSETS_API int backlight_close(void);
ZEL_ASSETS_API int backlight_disable(void);
ZEL_ASSETS_API int setBackLight(int level);
ZEL_ASSETS_API int getBackLight(void);

/* Beeper: one beep of `ms` (100-5000, counted in 50 ms steps), or a pattern
 * of total / cycle cycles, half on and half off (cycle 100-5000, total at
 * least cycle; -1 otherwise, or when the beeper is not set up). Requests
 * made while sounding are dropped (set_beepsound answers -1 for them,
 * set_beep 0). set_beepsound answers 0 when the beep sounds. Detached
 * threads time the sound. */
ZEL_ASSETS_API int beep_setup(void);
ZEL_ASSETS_API int beep_close(void);
ZEL_ASSETS_API int set_beepsound(int ms);
ZEL_ASSETS_API int set_beep(int cycle_ms, int total_ms);

#ifdef __cplusplus
}
#endif

#endif
