/*
 * Defines the shared input page state, which starts out empty.
 */
#include "widgets/ZELTextAreaInfo.h"

namespace zel {

std::string ZELTextAreaInfo::currentInputPageId;
ZELTextArea* ZELTextAreaInfo::currentInputTa = nullptr;
IPage* ZELTextAreaInfo::currentInputPage = nullptr;

}  // namespace zel
