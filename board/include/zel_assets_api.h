/* Export marks of the board support library: only names marked with one of
 * these are visible to hosts, which bind to them by name. */
#ifndef ZEL_ASSETS_API_H
#define ZEL_ASSETS_API_H

#if defined(ZEL_ASSETS_BUILD)
#define ZEL_ASSETS_API __attribute__((visibility("default")))
#else
#define ZEL_ASSETS_API
#endif

/* The input API the core imports carries its own mark. */
#define ZEL_BOARD_API ZEL_ASSETS_API

#endif
