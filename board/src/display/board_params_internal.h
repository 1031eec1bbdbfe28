/* Internals of the display and touch parameters that tests reach. */
#ifndef ZEL_BOARD_PARAMS_INTERNAL_H
#define ZEL_BOARD_PARAMS_INTERNAL_H

#include "board_internal.h"
#include "zel_board_params.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Puts the three exported records back to their built-in defaults and
 * releases the command bytes the library allocated. */
ZEL_BOARD_INTERNAL void zel_board_params_reset(void);
/* The built-in panel record into `panel`. */
ZEL_BOARD_INTERNAL void zel_board_panel_defaults(MI_PANEL_ParamConfig_t* panel);
/* Command bytes the library holds (0 or 1 buffer). */
ZEL_BOARD_INTERNAL int zel_board_params_cmd_buffers(void);

#ifdef __cplusplus
}
#endif

#endif
