/* Board support library: the services the run-time core imports. Each
 * family has a header of its own; this one gathers them. */
#ifndef ZEL_ASSETS_H
#define ZEL_ASSETS_H

#include "zel_assets_api.h"
#include "zel_board_input.h"
#include "zel_board_sim.h"
#include "zel_pinyin.h"

#endif
