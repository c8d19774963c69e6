// The keys document as the updater reads it before checking who signed it: what is accepted
// names keys that are keys, and roots whose threshold they can meet.

#include "net/keys_document.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/list_signature.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    net::KeysDocument document;
    std::string why;
    if (!net::readKeysDocument({reinterpret_cast<const char*>(data), size}, document, why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(document.version > 0);
    FUZZ_CHECK(document.rootThreshold >= 1 && document.rootThreshold <= document.rootKeys.size());
    FUZZ_CHECK(!document.listKeys.empty());
    for (const std::string& key : document.rootKeys)
        FUZZ_CHECK(net::isEd25519PublicKey(key));
    for (const std::string& key : document.listKeys)
        FUZZ_CHECK(net::isEd25519PublicKey(key));
    return 0;
}
