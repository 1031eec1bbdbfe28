/* Shared state of the vendor SDK stand-in. One lock guards everything. */
#ifndef ZEL_MI_FAKE_INTERNAL_H
#define ZEL_MI_FAKE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "mi_fake.h"

#define FAKE_API __attribute__((visibility("default")))

/* Takes the lock, logs "name(args)" and returns the code injected for this
 * call (0 when none). The caller then does its work and calls fake_end(). */
MI_S32 fake_begin(const char* name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void fake_end(void);
/* Lock for control functions that log nothing. */
void fake_lock(void);

/* Memory blocks (lock held). `user`: from MI_SYS_MMA_Alloc, counted by the
 * reset as leaks; port buffers are not user blocks. */
MI_PHY fake_mem_alloc(size_t size, int user);
int fake_mem_free(MI_PHY phys);
/* The CPU address of [phys, phys + size) inside one block, or null. */
unsigned char* fake_mem_virt(MI_PHY phys, size_t size);
/* The physical address of a CPU address inside a block, or 0. */
MI_PHY fake_mem_phys(const void* virt);

uint64_t fake_now_us(void);

/* Per-module resets (lock held). */
void fake_ports_reset(void);
void fake_ao_reset(void);
void fake_disp_reset(void);

#endif
