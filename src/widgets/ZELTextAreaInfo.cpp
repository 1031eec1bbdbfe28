#include "widgets/ZELTextAreaInfo.h"

namespace zel {

std::string ZELTextAreaInfo::currentInputPageId;

}  // namespace zel
