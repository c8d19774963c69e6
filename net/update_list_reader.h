#pragma once
// The version check's answer read as the release's file list. A pure function over the
// answer's bytes: any thread, no network.

#include <optional>
#include <string_view>

#include "net/service_answer.h"
#include "net/update_list.h"

namespace net {

// The list the answer holds, or none (logged) when the envelope fails or the list is not
// understood as a whole: an element of "files" that is not an object, a flag present with
// another type than a JSON boolean, a "size" that is not a whole number, a "sha256" that is
// not 64 hexadecimal digits (either case; kept in lower case), a "chunks" without its url,
// sha256 and size, a "zstd" without its url and size, or a "chunk_pack" without its url,
// index_url, index_sha256 and index_size. A partly understood release must not
// be applied. A missing flag reads as
// true. status receives what the envelope said.
std::optional<updater::UpdateList> readUpdateList(std::string_view answer, AnswerStatus& status);
std::optional<updater::UpdateList> readUpdateList(std::string_view answer);

}  // namespace net
