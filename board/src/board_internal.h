/* Internal functions of the board library that its tests call. They are
 * visible in the shared library (tests load the one copy the core loads, so
 * the board's state exists once per process) but are no part of its API. */
#ifndef ZEL_BOARD_INTERNAL_H
#define ZEL_BOARD_INTERNAL_H

#if defined(ZEL_ASSETS_BUILD)
#define ZEL_BOARD_INTERNAL __attribute__((visibility("default")))
#else
#define ZEL_BOARD_INTERNAL
#endif

#endif
