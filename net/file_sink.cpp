#include "net/file_sink.h"

#include "app/log.h"

FileSink::FileSink(std::filesystem::path path) : path_(std::move(path)) {}

bool FileSink::open() {
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) {
        LOG_WARNING << "Failed to open file " << path_;
        failed_ = true;
    }
    return !failed_;
}

bool FileSink::write(const char* data, std::size_t size) {
    if (failed_)
        return false;
    file_.write(data, static_cast<std::streamsize>(size));
    if (!file_) {
        LOG_WARNING << "Failed to write file " << path_;
        failed_ = true;
        return false;
    }
    md5_.update(data, size);
    return true;
}

bool FileSink::close() {
    if (!file_.is_open())
        return false;
    file_.close();
    if (!failed_ && !file_) {
        LOG_WARNING << "Failed to write file " << path_;
        failed_ = true;
    }
    return !failed_;
}
