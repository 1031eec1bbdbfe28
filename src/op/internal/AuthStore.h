#pragma once
// The key byte of the scrambled ("@...") passwords earlier versions stored;
// the user store reads such values with it (and hashes them at the next
// login). Fixed: databases written with one value are readable only with it.
namespace zel {
namespace op {
namespace internal {

constexpr char kAuthStoreKey = 0x5A;

}  // namespace internal
}  // namespace op
}  // namespace zel
