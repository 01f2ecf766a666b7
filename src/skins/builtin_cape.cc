#include "skins/builtin_cape.h"

#include <cstddef>

namespace tolm::skins {
namespace generated {
extern const unsigned char kBuiltinCapePng[];
extern const std::size_t kBuiltinCapePngSize;
}  // namespace generated

std::string_view builtin_cape_png() {
  return {reinterpret_cast<const char*>(generated::kBuiltinCapePng), generated::kBuiltinCapePngSize};
}

}  // namespace tolm::skins
