#pragma once
// How large an answer of the update service the updater keeps. The publisher refuses to
// publish a file list beyond it, so what it writes is always one the updater reads.

#include <cstddef>

namespace net {

// The service's answers (server list, file lists) are small; a body beyond this is refused
// rather than kept in memory.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

}  // namespace net
