/*
 * Covers the text of a log line from the inside out: the function name cut from a compiler
 * signature, the fixed-width prefix built around such a name, and the finished record with its
 * streamed message.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/log.h"

namespace {

struct NameCase {
    const char* pretty;
    const char* expected;
};

class QualifiedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(QualifiedName, KeepsQualifiersAndDropsSignature) {
    EXPECT_EQ(app::qualifiedFunctionName(GetParam().pretty), GetParam().expected);
}

// The name has to survive return types containing spaces and commas, parentheses inside parameter
// types, a template suffix and operator(), whose own parentheses belong to the name. A lambda is
// reported under its enclosing function.
INSTANTIATE_TEST_SUITE_P(
    Signatures, QualifiedName,
    ::testing::Values(NameCase{"HRESULT COMInitializer::init()", "COMInitializer::init"},
                      NameCase{"virtual bool updater::tasks::AddShortCutTask::execute()",
                               "updater::tasks::AddShortCutTask::execute"},
                      NameCase{"void LogFancyHeader(const string&)", "LogFancyHeader"},
                      NameCase{"int main(int, char**)", "main"},
                      NameCase{"std::vector<std::pair<int, int> > ns::C::list() const",
                               "ns::C::list"},
                      NameCase{"static void ns::C::run(std::function<void(int)>)", "ns::C::run"},
                      NameCase{"void ns::Box<T>::put(T) [with T = int]", "ns::Box<T>::put"},
                      NameCase{"bool ns::C::operator()(int)", "ns::C::operator()"},
                      NameCase{"ns::C::run()::<lambda()>", "ns::C::run"},
                      NameCase{"ns::C::C(int)", "ns::C::C"}));

// The example line of a COM failure, with the name padded to 48 columns.
TEST(LogLinePrefix, MatchesTheDocumentedExample) {
    EXPECT_EQ(app::logLinePrefix(app::LogLevel::Error, 0x1f3c, "COMInitializer::init", 259),
              "[E][1f3c,                             COMInitializer::init, 259]: ");
}

TEST(LogLinePrefix, FieldsAreMinimumWidthsAndNeverCut) {
    // Sixty characters exceed the name column, and the eight-digit thread id and five-digit line
    // exceed theirs, so all three must appear whole.
    const std::string longName(60, 'n');
    EXPECT_EQ(app::logLinePrefix(app::LogLevel::Warning, 0x12345678, longName, 12345),
              "[W][12345678, " + longName + ", 12345]: ");
    // Short values are padded on the left: the id to 4 places, the name to 48 (47 spaces and "f"),
    // the line to 3.
    EXPECT_EQ(app::logLinePrefix(app::LogLevel::Info, 0xa, "f", 7),
              "[I][   a, " + std::string(47, ' ') + "f,   7]: ");
    // Thread id 0 is printed as a word; the first 20 characters end right after its closing brace.
    EXPECT_EQ(app::logLinePrefix(app::LogLevel::Info, 0, "f", 1000).substr(0, 20),
              "[I][{Not-any-thread}");
}

TEST(LogRecord, StreamsTheMessageAfterThePrefixOfItsFunction) {
    app::LogRecord record(app::LogLevel::Info, __PRETTY_FUNCTION__, 42);
    // The wide string must come out as UTF-8, so U+00E9 becomes the bytes c3 a9, and true prints
    // as 1.
    record << "size " << std::size_t{3} << ' ' << -7 << " " << std::wstring(L"pa\u00e9") << " "
           << true;
    const std::string text = record.text();
    // Searches for the end of the name only, because compilers spell the unnamed namespace before
    // it differently.
    EXPECT_NE(
        text.find("LogRecord_StreamsTheMessageAfterThePrefixOfItsFunction_Test::TestBody,  42]: "
                  "size 3 -7 pa\xc3\xa9 1"),
        std::string::npos)
        << text;
}

}  // namespace
