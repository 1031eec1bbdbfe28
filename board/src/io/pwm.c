/* PWM channels through sysfs, the backlight (channel 0) and the beeper
 * (channel 1). */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_file.h"
#include "board_pwm_internal.h"
#include "board_seams.h"
#include "zel_board_pwm.h"
#include "zel_envstore.h"

/* Works the PWM chip's sysfs files at two levels. The generic functions open and close a file on
   each call and export the channel when needed. The backlight on channel 0 and the beeper on
   channel 1 each keep one descriptor from set-up to close, and refuse requests without it. A sound
   is timed by a detached thread: the request claims pwm1_beep_on, and the thread, or a failed
   start, gives it back. */
#define PWM_CHIP "/sys/devices/soc0/soc/1f003400.pwm/pwm/pwmchip0"

/* A NULL file gives the channel's own directory, the path channel_exported looks for. */
static void channel_path(char* buf, size_t size, unsigned channel, const char* file)
{
    if (file)
        snprintf(buf, size, PWM_CHIP "/pwm%u/%s", channel, file);
    else
        snprintf(buf, size, PWM_CHIP "/pwm%u", channel);
}

static int open_channel_file(unsigned channel, const char* file, int flags)
{
    char path[128];
    channel_path(path, sizeof path, channel, file);
    return zel_dev_open(path, flags, 0);
}

/* The kernel shows the channel's directory only while it is exported, so its presence is the test. */
static int channel_exported(unsigned channel)
{
    char path[128];
    channel_path(path, sizeof path, channel, NULL);
    return zel_dev_exists(path);
}

/* ------------------------------------------------------------ generic */

static int export_file(uint8_t channel, const char* file, const char* open_msg, const char* write_fmt)
{
    if (channel > 3)
        return -1;
    /* Export and unexport differ only in the file and the messages. Success is 1 here and in the
       setters built on it, while the backlight and beeper functions return 0. */
    int fd = zel_dev_open(file, O_WRONLY, 0);
    if (fd < 0) {
        printf("%s\n", open_msg);
        return -1;
    }
    char text[8];
    snprintf(text, sizeof text, "%u", channel);
    int rc = zel_file_write_text(fd, text);
    zel_dev_close(fd);
    if (rc != 0) {
        /* The format comes from the caller and must take exactly one int. */
        printf(write_fmt, channel);
        return -1;
    }
    return 1;
}

int zel_pwm_export(uint8_t channel)
{
    return export_file(channel, PWM_CHIP "/export", "open pwm export fail", "set pwm%d fail\n");
}

int zel_pwm_unexport(uint8_t channel)
{
    return export_file(channel, PWM_CHIP "/unexport", "open pwm unexport fail", "set pwm%d unexport fail\n");
}

/* Opens one file of a channel, exporting the channel first when needed:
 * the descriptor, or a result below 1 to return. */
static int open_for_use(uint8_t channel, const char* file)
{
    if (channel > 3)
        return -1;
    /* A channel's files exist only after its export. As the getters come through here as well,
       even a read can export a channel. */
    if (!channel_exported(channel)) {
        int rc = zel_pwm_export(channel);
        if (rc < 1)
            return rc < 0 ? rc : -1;
    }
    int fd = open_channel_file(channel, file, O_RDWR);
    if (fd < 0) {
        printf("open pwm%d %s fail\n", channel, file);
        return -1;
    }
    return fd;
}

static int set_file(uint8_t channel, const char* file, const char* text)
{
    int fd = open_for_use(channel, file);
    if (fd < 0)
        return -1;
    int rc = zel_file_write_text(fd, text);
    zel_dev_close(fd);
    if (rc != 0) {
        printf("change pwm%d %s fail\n", channel, file);
        return -1;
    }
    return 1;
}

/* Reads at most `max` bytes of a channel file into `buf` (zeroed, max + 1
 * bytes); 0 or -1. */
static int get_file(uint8_t channel, const char* file, char* buf, size_t max)
{
    int fd = open_for_use(channel, file);
    if (fd < 0)
        return -1;
    memset(buf, 0, max + 1);
    ssize_t n = zel_dev_read(fd, buf, max);
    zel_dev_close(fd);
    if (n < 0) {
        printf("get pwm%d %s fail\n", channel, file);
        return -1;
    }
    return 0;
}

/* The channel is checked here and again in open_for_use, so a bad number is refused before any
   path is built. */
static int set_number(uint8_t channel, const char* file, long value)
{
    if (channel > 3)
        return -1;
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    return set_file(channel, file, text);
}

static int get_number(uint8_t channel, const char* file, size_t max)
{
    if (channel > 3)
        return -1;
    /* Room for 16 bytes and the ending 0, so max must not exceed 16. */
    char buf[17];
    if (get_file(channel, file, buf, max) != 0)
        return -1;
    return (int)zel_leading_number(buf);
}

int zel_pwm_period_set(uint8_t channel, int32_t period) { return set_number(channel, "period", period); }
int zel_pwm_period_get(uint8_t channel) { return get_number(channel, "period", 16); }
int zel_pwm_duty_set(uint8_t channel, int32_t duty) { return set_number(channel, "duty_cycle", duty); }
int zel_pwm_duty_get(uint8_t channel) { return get_number(channel, "duty_cycle", 16); }
int zel_pwm_enable_set(uint8_t channel, uint8_t enable) { return set_number(channel, "enable", enable); }
int zel_pwm_enable_get(uint8_t channel) { return get_number(channel, "enable", 4); }

/* sysfs takes a word for the polarity, not a number. */
int zel_pwm_polarity_set(uint8_t channel, uint8_t inversed)
{
    if (channel > 3)
        return -1;
    return set_file(channel, "polarity", inversed ? "inversed" : "normal");
}

int zel_pwm_polarity_get(uint8_t channel)
{
    if (channel > 3)
        return -1;
    char buf[17];
    if (get_file(channel, "polarity", buf, 16) != 0)
        return -1;
    /* Compares only the length of the word, so the newline sysfs adds does not matter. The buffer
       is zeroed beyond what was read, so a short answer simply fails to match and gives -1. */
    if (memcmp(buf, "normal", 6) == 0)
        return 0;
    if (memcmp(buf, "inversed", 8) == 0)
        return 1;
    return -1;
}

/* ------------------------------------------------------------ backlight */

/* Channel 0's duty-cycle file, kept open between set-up and close; 0 or
 * less: not open. The user-interface thread owns it. */
static int fd_backlight;

/* Skips a descriptor that never opened and marks it -1, so error paths can pass every descriptor
   without checking which one failed. */
static void close_quietly(int* fd)
{
    if (*fd >= 0)
        zel_dev_close(*fd);
    *fd = -1;
}

int backlight_setup(void)
{
    /* The kernel refuses to export a channel twice, so one left exported is released first; that
       also closes the old fd_backlight. */
    if (channel_exported(0))
        backlight_close();
    int fd = zel_dev_open(PWM_CHIP "/export", O_WRONLY, 0);
    if (fd < 0)
        return -1;
    if (zel_file_write_text(fd, "0") != 0) {
        zel_dev_close(fd);
        printf("open error\n");
        return -1;
    }
    zel_dev_close(fd);
    /* Both are opened before either is checked, so the single clean-up below covers each mix of
       failures. The period is written before the enable because the PWM core does not enable a
       channel with a period of 0. */
    int period = open_channel_file(0, "period", O_RDWR);
    int enable = open_channel_file(0, "enable", O_RDWR);
    int rc = 0;
    if (period < 0 || enable < 0) {
        printf("open error\n");
        rc = -1;
    } else if (zel_file_write_text(period, "100000") != 0) {
        printf("change period error\n");
        rc = -1;
    } else if (zel_file_write_text(enable, "1") != 0) {
        printf("enable pwm0 error\n");
        rc = -1;
    }
    close_quietly(&period);
    close_quietly(&enable);
    if (rc != 0)
        return rc;
    /* Kept open so that each brightness change is a single write. */
    fd_backlight = open_channel_file(0, "duty_cycle", O_RDWR);
    return 0;
}

/* The kept descriptor is closed only after the unexport went through: when that fails,
   fd_backlight stays as it was. */
int backlight_close(void)
{
    int fd = zel_dev_open(PWM_CHIP "/unexport", O_WRONLY, 0);
    if (fd < 0) {
        printf("open unexport error\n");
        return -1;
    }
    if (zel_file_write_text(fd, "0") != 0) {
        printf("close pwm0 error\n");
        zel_dev_close(fd);
        return -1;
    }
    zel_dev_close(fd);
    if (fd_backlight > 0)
        zel_dev_close(fd_backlight);
    fd_backlight = -1;
    return 0;
}

/* Switches the backlight off without fd_backlight: it exports channel 0, sets its duty cycle to 0
   and unexports it again. The channel must not be exported beforehand, or the first write is
   refused and the result is -1. */
int backlight_disable(void)
{
    int fd = zel_dev_open(PWM_CHIP "/export", O_WRONLY, 0);
    if (fd < 0)
        return -1;
    int rc = zel_file_write_text(fd, "0");
    zel_dev_close(fd);
    if (rc != 0) {
        printf("write pwm0 export error\n");
        return -1;
    }
    int period = open_channel_file(0, "period", O_RDWR);
    int enable = open_channel_file(0, "enable", O_RDWR);
    int duty = open_channel_file(0, "duty_cycle", O_RDWR);
    if (period < 0 || enable < 0 || duty < 0) {
        printf("open pwm0 period or enable or duty_cycle error\n");
        close_quietly(&period);
        close_quietly(&enable);
        close_quietly(&duty);
        return -1;
    }
    static const struct {
        const char* text;
        const char* msg;
    } steps[] = {{"100000", "write pwm0 period error"},
                 {"1", "write pwm0 enable error"},
                 {"0", "write pwm0 duty_cycle error"}};
    /* In the same order as steps, since the loop pairs them by index. After a failed write the
       remaining writes are skipped, but all three descriptors are still closed. */
    int* fds[] = {&period, &enable, &duty};
    rc = 0;
    for (int i = 0; i < 3; i++) {
        if (rc == 0 && zel_file_write_text(*fds[i], steps[i].text) != 0) {
            printf("%s\n", steps[i].msg);
            rc = -1;
        }
        close_quietly(fds[i]);
    }
    if (rc != 0)
        return rc;
    fd = zel_dev_open(PWM_CHIP "/unexport", O_WRONLY, 0);
    if (fd < 0) {
        printf("open pwm0 unexport error\n");
        return -1;
    }
    rc = zel_file_write_text(fd, "0");
    zel_dev_close(fd);
    if (rc != 0) {
        printf("write pwm0 unexport error\n");
        return -1;
    }
    return 0;
}

/* Needs backlight_setup first. The level is written to the duty-cycle file as it stands, with 100
   as the upper end. */
int setBackLight(int level)
{
    if (fd_backlight <= 0)
        return -1;
    if (level > 100)
        level = 100;
    char text[32] = {0};
    snprintf(text, sizeof text, "%d", level);
    return zel_file_write_text(fd_backlight, text) == 0 ? 0 : -1;
}

/* More than a getter: it also applies the level to the screen, and stores 50 when no usable one
   was kept. A stored "80" gives 80, while "abc" gives 50. */
int getBackLight(void)
{
    char buf[16] = {0};
    int level = 50;
    int found = zel_env_read("backlight", buf, sizeof buf) == 0;
    /* Starts at buf, so it stays there both when nothing was found and when strtol finds no
       digits. */
    char* end = buf;
    long stored = found ? strtol(buf, &end, 10) : 0;
    /* A stored text without a leading number would give a dark screen at
     * every start: it counts as missing. */
    if (found && end != buf)
        level = (int)stored;
    else
        setEnvVar("backlight", "50");
    setBackLight(level);
    return level;
}

/* ------------------------------------------------------------ beeper */

/* Channel 1's enable file, kept open between set-up and close; 0 or less:
 * not open. Writes and the close are serialised, so a detached beep thread
 * never writes to a descriptor that was closed (and maybe reused). */
static pthread_mutex_t g_beep_fd_mtx = PTHREAD_MUTEX_INITIALIZER;
static int fd_pwm1 = -1;
/* 1 while a beep or a pattern is under way; taken with one exchange. */
static atomic_int pwm1_beep_on;
/* Thread starts still to be refused on purpose; start_beep_thread counts it down. */
static atomic_int g_fail_starts;

/* Without an open descriptor the text is dropped, so a beep thread that outlives beep_close runs
   on to its end with no effect. */
static void beep_write(const char* text)
{
    pthread_mutex_lock(&g_beep_fd_mtx);
    if (fd_pwm1 > 0)
        zel_file_write_text(fd_pwm1, text);
    pthread_mutex_unlock(&g_beep_fd_mtx);
}

static void set_beep_on(void) { beep_write("1"); }
static void set_beep_off(void) { beep_write("0"); }

/* Whether the beeper is set up, so that a request can sound at all. */
static int beeper_ready(void)
{
    pthread_mutex_lock(&g_beep_fd_mtx);
    int ready = fd_pwm1 > 0;
    pthread_mutex_unlock(&g_beep_fd_mtx);
    return ready;
}

/* Leaves the channel silent: period and duty cycle are fixed here, and from then on a sound is
   made only by writing 1 and 0 to the enable file. */
int beep_setup(void)
{
    if (channel_exported(1))
        beep_close();
    int fd = zel_dev_open(PWM_CHIP "/export", O_WRONLY, 0);
    if (fd < 0) {
        printf("open export error\n");
        return -1;
    }
    if (zel_file_write_text(fd, "1") != 0) {
        printf("creat pwm1 error\n");
        zel_dev_close(fd);
        return -1;
    }
    zel_dev_close(fd);
    int period = open_channel_file(1, "period", O_RDWR);
    int duty = open_channel_file(1, "duty_cycle", O_RDWR);
    int enable = open_channel_file(1, "enable", O_RDWR);
    int rc = 0;
    if (period < 0 || duty < 0 || enable < 0) {
        printf("open error\n");
        rc = -1;
    } else if (zel_file_write_text(period, "3050") != 0) {
        printf("change period error\n");
        rc = -1;
    } else if (zel_file_write_text(duty, "50") != 0) {
        printf("change duty_cycle error\n");
        rc = -1;
    } else if (zel_file_write_text(enable, "0") != 0) {
        printf("enable pwm1 error\n");
        rc = -1;
    }
    /* Only the enable file is needed later; its descriptor passes to fd_pwm1 below. */
    close_quietly(&period);
    close_quietly(&duty);
    if (rc != 0) {
        close_quietly(&enable);
        return rc;
    }
    /* A beep thread from before may still be writing, so the descriptor is swapped under the lock. */
    pthread_mutex_lock(&g_beep_fd_mtx);
    if (fd_pwm1 > 0)
        zel_dev_close(fd_pwm1);
    fd_pwm1 = enable;
    pthread_mutex_unlock(&g_beep_fd_mtx);
    return 0;
}

/* Unlike backlight_close it gives up the descriptor first, so even when the unexport fails the
   beeper counts as not set up and new requests are refused. */
int beep_close(void)
{
    pthread_mutex_lock(&g_beep_fd_mtx);
    if (fd_pwm1 > 0)
        zel_dev_close(fd_pwm1);
    fd_pwm1 = -1;
    pthread_mutex_unlock(&g_beep_fd_mtx);
    int fd = zel_dev_open(PWM_CHIP "/unexport", O_WRONLY, 0);
    if (fd < 0) {
        printf("open unexport error\n");
        return -1;
    }
    int rc = zel_file_write_text(fd, "1");
    zel_dev_close(fd);
    if (rc != 0) {
        printf("close pwm1 error\n");
        return -1;
    }
    return 0;
}

/* What one beep thread times: a single beep (cycle 0) or a pattern. */
typedef struct {
    /* The whole length of a single beep, or one on-and-off cycle of a pattern. start_beep_thread
       allocates the job and the thread frees it. */
    int time_ms;
    /* The length of the whole pattern; 0 and unused for a single beep. */
    int total_ms;
} BeepJob;

/* Only ends the beep: set_beepsound has already switched it on. */
static void* beep_off_task(void* arg)
{
    BeepJob* job = arg;
    int left = job->time_ms;
    /* Sleeps in steps of 50 ms, so the length is rounded up: 120 ms takes three steps, 150 ms. */
    do {
        zel_board_sleep_ms(50);
        left -= 50;
    } while (left > 0);
    set_beep_off();
    free(job);
    /* Released last: were it cleared before the switch-off, a new beep could start in between and
       be silenced at once. */
    atomic_store(&pwm1_beep_on, 0);
    return NULL;
}

static void* beep_sounding_task(void* arg)
{
    BeepJob* job = arg;
    /* Whole cycles only: 1000 ms in cycles of 300 gives 3, so 900 ms, each 150 ms on and 150 ms
       off. set_beep has made sure that time_ms is at least 100 and total_ms no smaller, so there
       is no division by zero and at least one cycle. */
    int cycles = job->total_ms / job->time_ms;
    uint64_t half_us = (uint64_t)job->time_ms * 1000u / 2u;
    for (int i = 0; i < cycles; i++) {
        set_beep_on();
        zel_board_sleep_us(half_us);
        set_beep_off();
        zel_board_sleep_us(half_us);
    }
    free(job);
    atomic_store(&pwm1_beep_on, 0);
    return NULL;
}

/* Starts a detached beep thread; on failure the beeper is switched off and
 * freed for the next request. 0 or -1. */
static int start_beep_thread(void* (*body)(void*), int time_ms, int total_ms)
{
    BeepJob* job = malloc(sizeof *job);
    int rc = job ? 0 : ENOMEM;
    if (job) {
        job->time_ms = time_ms;
        job->total_ms = total_ms;
    }
    if (rc == 0) {
        int fail = atomic_load(&g_fail_starts);
        /* Takes one refusal off the count. A lost exchange reloads fail and tries again, so two
           starts cannot use up the same refusal; fail is above 0 afterwards only if one was taken. */
        while (fail > 0 && !atomic_compare_exchange_weak(&g_fail_starts, &fail, fail - 1)) {
        }
        if (fail > 0)
            rc = EAGAIN;
    }
    if (rc == 0) {
        pthread_attr_t attr;
        pthread_t tid;
        pthread_attr_init(&attr);
        /* Nobody joins a beep thread, so it is detached and its resources go when it ends. */
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        rc = pthread_create(&tid, &attr, body, job);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        /* The thread never ran, so the job is still owned here, and the flag has to be cleared or
           every later request would find the beeper busy. */
        free(job);
        set_beep_off();
        atomic_store(&pwm1_beep_on, 0);
        printf("[zel error]beep thread not started: %s\n", strerror(rc));
        return -1;
    }
    return 0;
}

int set_beepsound(int ms)
{
    /* Checked before the flag is claimed, so a refused request leaves it untouched. */
    if (ms < 100 || ms > 5000 || !beeper_ready())
        return -1;
    /* Test and claim in one step: of two requests at the same moment, only one sees 0. */
    if (atomic_exchange(&pwm1_beep_on, 1) != 0)
        return -1;
    set_beep_on();
    /* The beep is already sounding here; if no thread can be started, start_beep_thread switches
       it off again. */
    return start_beep_thread(beep_off_task, ms, 0);
}

int set_beep(int cycle_ms, int total_ms)
{
    if (cycle_ms < 100 || cycle_ms > 5000 || total_ms < cycle_ms || !beeper_ready())
        return -1;
    /* A pattern asked for while another sound is under way is dropped and still answered with 0,
       where set_beepsound answers -1. */
    if (atomic_exchange(&pwm1_beep_on, 1) != 0)
        return 0;
    return start_beep_thread(beep_sounding_task, cycle_ms, total_ms);
}

/* ------------------------------------------------------------ internals */

int zel_beep_busy(void) { return atomic_load(&pwm1_beep_on); }

void zel_beep_fail_thread_starts(int n) { atomic_store(&g_fail_starts, n); }

/* Leaves pwm1_beep_on alone: a thread still running clears it when it ends. */
void zel_pwm_reset(void)
{
    if (fd_backlight > 0)
        zel_dev_close(fd_backlight);
    fd_backlight = 0;
    pthread_mutex_lock(&g_beep_fd_mtx);
    if (fd_pwm1 > 0)
        zel_dev_close(fd_pwm1);
    fd_pwm1 = -1;
    pthread_mutex_unlock(&g_beep_fd_mtx);
    atomic_store(&g_fail_starts, 0);
}
