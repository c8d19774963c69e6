/*
 * Opens the envelope with answerResponse, then copies the strings of "servers" into a vector; an
 * empty array gives an empty vector, not none.
 */
#include "net/servers_list_reader.h"

#include "app/log.h"

namespace net {

std::optional<std::vector<std::string>> readServersList(std::string_view answer,
                                                        AnswerStatus& status) {
    rapidjson::Document document;
    const rapidjson::Value* response = answerResponse(answer, document, status);
    // answerResponse has already set status and logged.
    if (!response)
        return std::nullopt;
    const rapidjson::Value* list = readArray(*response, "servers");
    if (!list) {
        answerFormatChanged(status);
        return std::nullopt;
    }
    std::vector<std::string> servers;
    for (const rapidjson::Value& server : list->GetArray()) {
        if (!server.IsString()) {
            LOG_WARNING << "server entry is not a string, skipped";
            continue;
        }
        // Copied, because document and the text it holds end with this call.
        servers.emplace_back(server.GetString());
    }
    return servers;
}

std::optional<std::vector<std::string>> readServersList(std::string_view answer) {
    AnswerStatus status;
    return readServersList(answer, status);
}

}  // namespace net
