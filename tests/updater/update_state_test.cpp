#include "updater/states/update_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/updater/recording_listener.h"
#include "updater/states/error_state.h"

namespace {

using namespace updater::states;
using Events = std::vector<UpdateStateEvents>;

// Flags are not part of the list: entries start out as needing a download until setFileFlags()
// says otherwise.
updater::UpdateList listOf(bool updateRequired, std::vector<updater::FileEntry> files) {
    updater::UpdateList list;
    list.updateRequired = updateRequired;
    list.files = std::move(files);
    return list;
}

updater::FileEntry file(const std::string& name) {
    updater::FileEntry entry;
    entry.filename = name;
    return entry;
}

// The listener is declared after the state and so is destroyed before it. The destructor's body
// runs ahead of both, which lets the listener be removed while it still exists.
class UpdateStateTest : public ::testing::Test {
protected:
    UpdateStateTest() { state.addListener(&listener); }
    ~UpdateStateTest() override { state.removeListener(&listener); }

    UpdateState state;
    RecordingListener<UpdateStateEvents> listener;
};

// One pass raises AllFilesUpToDate once: an empty list from its check only, a list whose
// last file finished not again from a late mark; a new list starts afresh.
TEST_F(UpdateStateTest, EmptyListIsUpToDateOnceAfterTheCheck) {
    state.setUpdateList({});
    EXPECT_EQ(listener.take(), (Events{ProgressChanged, UpdateListReceived}));
    EXPECT_EQ(state.getProgressPercent(), 100u);
    state.announceCheckResult();
    EXPECT_EQ(listener.take(), (Events{AllFilesUpToDate}));
    state.announceCheckResult();
    EXPECT_EQ(listener.take(), Events{});

    state.setUpdateList(listOf(false, {file("a")}));
    state.setFileFlags("a", true, false);
    state.announceCheckResult();
    state.markFileDone("a", true);
    state.markFileDone("a", false);
    EXPECT_EQ(listener.take(),
              (Events{ProgressChanged, UpdateListReceived, FilesNeedUpdate, ProgressChanged,
                      FileUpdated, AllFilesUpToDate, ProgressChanged}));
}

TEST_F(UpdateStateTest, OneDownloadOfFourCompletesTheRun) {
    state.setUpdateList(listOf(false, {file("a"), file("b"), file("c"), file("d")}));
    listener.take();
    for (const char* name : {"a", "b", "d"})
        state.setFileFlags(name, false, false);
    state.setFileFlags("c", true, false);
    state.announceCheckResult();
    EXPECT_EQ(listener.take(), (Events{FilesNeedUpdate}));
    EXPECT_EQ(state.getProgressPercent(), 0u);

    state.markFileDone("c", true);
    EXPECT_EQ(listener.take(), (Events{ProgressChanged, FileUpdated, AllFilesUpToDate}));
    EXPECT_EQ(state.getProgressPercent(), 100u);
}

TEST_F(UpdateStateTest, UnknownNamesChangeNoEntry) {
    state.setUpdateList(listOf(false, {file("a"), file("b")}));
    listener.take();
    state.setFileFlags("A", false, false);  // names compare byte for byte
    state.markFileDone("missing", true);
    EXPECT_EQ(listener.take(), (Events{FileUpdated}));
    state.markFileDone("a", false);
    EXPECT_EQ(listener.take(), (Events{ProgressChanged}));
    EXPECT_EQ(state.getProgressPercent(), 50u);
    EXPECT_TRUE(state.getFileProgress()[0].done);
}

TEST_F(UpdateStateTest, RepeatedNameChangesItsFirstEntry) {
    state.setUpdateList(listOf(false, {file("a"), file("b"), file("a")}));
    listener.take();
    state.setFileFlags("a", false, false);
    state.setFileFlags("b", false, false);
    const auto files = state.getFileProgress();
    EXPECT_FALSE(files[0].needsDownload);
    EXPECT_TRUE(files[2].needsDownload);
    state.markFileDone("a", false);  // the first entry again: the third is still open
    EXPECT_EQ(state.getProgressPercent(), 66u);
    EXPECT_TRUE(state.getFileProgress()[0].done);
    EXPECT_FALSE(state.getFileProgress()[2].done);
}

TEST_F(UpdateStateTest, ProgressFollowsFlagsSetAgainAndANewList) {
    state.setUpdateList(listOf(false, {file("a"), file("b")}));
    state.setFileFlags("a", false, false);
    state.setFileFlags("a", true, false);  // counted once, then no longer
    state.setFileFlags("b", false, true);
    state.markFileDone("b", true);
    EXPECT_EQ(state.getProgressPercent(), 50u);
    state.markFileDone("b", true);  // done twice counts once
    EXPECT_EQ(state.getProgressPercent(), 50u);

    state.setUpdateList(listOf(false, {file("b"), file("c")}));  // the names of the old list go
    EXPECT_EQ(state.getProgressPercent(), 0u);
    listener.take();
    state.markFileDone("a", false);
    EXPECT_EQ(listener.take(), Events{});
    state.setFileFlags("c", false, false);
    state.markFileDone("b", true);
    EXPECT_EQ(listener.take(), (Events{ProgressChanged, FileUpdated, AllFilesUpToDate}));
    EXPECT_EQ(state.getProgressPercent(), 100u);
}

TEST_F(UpdateStateTest, ManyEntriesAllDoneRaiseUpToDateOnce) {
    constexpr int kEntries = 20000;
    updater::UpdateList list;
    for (int i = 0; i < kEntries; ++i)
        list.files.push_back(file("data/f" + std::to_string(i)));
    state.setUpdateList(list);
    for (int i = 0; i < kEntries; ++i)
        state.setFileFlags("data/f" + std::to_string(i), i % 2 == 0, false);
    listener.take();
    for (int i = 0; i < kEntries; i += 2)
        state.markFileDone("data/f" + std::to_string(i), true);
    const Events events = listener.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), AllFilesUpToDate), 1);
    EXPECT_EQ(events.back(), AllFilesUpToDate);
    EXPECT_EQ(state.getProgressPercent(), 100u);
}

// The latest finding for an entry decides; a name of no entry changes nothing, and a new list
// starts unchecked whatever the last one found.
TEST_F(UpdateStateTest, FlagsFollowTheLatestFindingOfTheirList) {
    state.setUpdateList(listOf(false, {file("a"), file("b"), file("c")}));
    state.setFileFlags("c", true, false);
    state.setFileFlags("c", false, false);
    state.setFileFlags("b", false, true);
    state.setFileFlags("missing", true, false);
    std::vector<FileProgress> progress = state.getFileProgress();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_FALSE(progress[2].needsDownload || progress[2].needsRemove);
    EXPECT_TRUE(progress[1].needsRemove);

    state.setFileFlags("a", false, false);
    state.setUpdateList(listOf(false, {file("a")}));
    progress = state.getFileProgress();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_FALSE(progress[0].done);
    EXPECT_TRUE(progress[0].needsDownload);  // unchecked yet
}

// A folder without the lib is passed over whatever its priority: in the first case user_install
// wins with 0 against 1. Among folders that have it the higher number wins, and at 0 against 0
// "portable" sorts before "user_install". If none has it, the result is false and the key passed
// in stays as it was.
TEST(UpdateStateFolders, BestFolderNeedsLibThenPriorityThenSmallerKey) {
    const struct {
        bool portableLib, userLib;
        int portablePriority, userPriority;
        bool found;
        const char* key;
    } cases[] = {
        {false, true, 1, 0, true, "user_install"}, {true, true, 1, 0, true, "portable"},
        {true, false, 1, 0, true, "portable"},     {false, false, 1, 0, false, "untouched"},
        {true, true, 0, 0, true, "portable"},  // equal priorities: the smaller key
        {true, true, 0, 1, true, "user_install"},
    };
    for (const auto& c : cases) {
        UpdateState state;
        state.setWorkingFolder("portable", {"/p", true, true, c.portableLib, c.portablePriority});
        state.setWorkingFolder("user_install", {"/u", true, true, c.userLib, c.userPriority});
        std::string key = "untouched";
        EXPECT_EQ(state.findBestFolder(key), c.found);
        EXPECT_EQ(key, c.key);
    }
}

TEST(UpdateStateFolders, SelectedPathNeedsAKnownSelection) {
    UpdateState state;
    // Clears the log first, so a message left by an earlier test cannot satisfy the checks below.
    testing_support::clearCapturedLog();
    EXPECT_TRUE(state.getSelectedPath().empty());
    EXPECT_TRUE(testing_support::logContains("updater::states::UpdateState::getSelectedPath, "));
    EXPECT_TRUE(testing_support::logContains("]: no path selected!"));

    // The lib flag is false here: findBestFolder() would pass this folder over, but selecting it
    // by key works all the same.
    state.setWorkingFolder("user_install", {"/home/u/Brumewell", true, true, false, 0});
    state.selectFolder("user_install");
    EXPECT_EQ(state.getSelectedPath(), "/home/u/Brumewell");
    EXPECT_EQ(state.getSelectedFolder(), "user_install");
}

// Removes itself on its first event.
class SelfRemovingListener : public IListenerBase<UpdateStateEvents> {
public:
    explicit SelfRemovingListener(UpdateState& state) : state_(state) {}
    void onEvent(UpdateStateEvents) override {
        ++calls;
        // Runs inside the notification itself, so a removal that waited for the callback to end
        // would wait for itself.
        state_.removeListener(this);
    }
    int calls = 0;

private:
    UpdateState& state_;
};

// setUpdateList({}) raises ProgressChanged and UpdateListReceived. The listener goes during the
// first and must not get the second, and its removal must not make the loop over listeners skip
// the other one.
TEST_F(UpdateStateTest, ListenerMayRemoveItselfDuringItsCallback) {
    SelfRemovingListener once(state);
    state.addListener(&once);
    state.setUpdateList({});  // two events in one operation
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(listener.take().size(), 2u);  // the others still hear every event
}

// A listener whose callback takes a while, as a screen's might.
class SlowListener : public IListenerBase<ErrorStateEvents> {
public:
    void onEvent(ErrorStateEvents) override {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
};

TEST(ErrorStateListeners, RemovalWaitsForACallbackOnAnotherThread) {
    ErrorState state;
    SlowListener slow;
    state.addListener(&slow);
    std::thread worker([&] { state.setError("Failed"); });
    // Removal has to start while the callback is running; before that there would be nothing to
    // wait for. The 200 ms pause leaves time for it, and a removal that returned early would find
    // finished still false.
    while (!slow.entered)
        std::this_thread::yield();
    state.removeListener(&slow);
    EXPECT_TRUE(slow.finished);  // after removal returns, the listener may be destroyed
    worker.join();
    EXPECT_EQ(state.getError(), "Failed");
}

// One removal also undoes both additions: "y" is no longer heard.
TEST(ErrorStateListeners, AddingTwiceNotifiesOnce) {
    ErrorState state;
    RecordingListener<ErrorStateEvents> listener;
    state.addListener(&listener);
    state.addListener(&listener);
    state.setError("x");
    EXPECT_EQ(listener.take(), (std::vector<ErrorStateEvents>{ErrorOccurred}));
    state.removeListener(&listener);
    state.setError("y");
    EXPECT_TRUE(listener.take().empty());
}

// Worker threads change the state while the GUI thread reads it.
TEST(UpdateStateThreads, ConcurrentMarksReachAllFilesUpToDateOnce) {
    UpdateState state;
    updater::UpdateList list;
    for (int i = 0; i < 200; ++i)
        list.files.push_back(file(std::to_string(i)));
    state.setUpdateList(list);
    // The check is announced before the listener is added, so its events stay out of the counts
    // below.
    state.announceCheckResult();
    RecordingListener<UpdateStateEvents> listener;
    state.addListener(&listener);
    // The threads take the even and the odd names, so no file is marked twice and 200 marks give
    // exactly 200 FileUpdated. Whichever thread finishes last raises the single AllFilesUpToDate.
    std::thread first([&] {
        for (int i = 0; i < 200; i += 2)
            state.markFileDone(std::to_string(i), true);
    });
    std::thread second([&] {
        for (int i = 1; i < 200; i += 2)
            state.markFileDone(std::to_string(i), true);
    });
    while (state.getProgressPercent() < 100)
        std::this_thread::yield();
    // The percentage can reach 100 before the last mark has raised its events, so both threads are
    // joined before the listener is removed and its record counted.
    first.join();
    second.join();
    state.removeListener(&listener);
    const auto events = listener.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), AllFilesUpToDate), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), FileUpdated), 200);
}

}  // namespace
