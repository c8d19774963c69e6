#pragma once
// Logging statements. Usage: LOG_ERROR << "CoInitializeEx failed: " << hr;
// Each statement builds one line on the calling thread and hands it to the logging
// library when the statement ends; any thread may log, no lock is taken here.

#include "app/log_record.h"

#define BRUMEWELL_LOG(level) ::app::LogRecord((level), __PRETTY_FUNCTION__, __LINE__)

// Logs under an explicit function name, for code that speaks for another function.
#define BRUMEWELL_LOG_AS(level, functionName) \
    ::app::LogRecord((level), ::app::LogRecord::QualifiedName{functionName}, __LINE__)

#define LOG_ERROR BRUMEWELL_LOG(::app::LogLevel::Error)
#define LOG_WARNING BRUMEWELL_LOG(::app::LogLevel::Warning)
#define LOG_INFO BRUMEWELL_LOG(::app::LogLevel::Info)
