/*
 * Lets a test see which tasks ran and in what order. Each RecordingTask adds its name to a Journal
 * shared by the test's tasks, does its optional work and then answers a result fixed at
 * construction. The test compares the journal's entries with the order it expects.
 */
#pragma once
// Test tasks: one that records its name into a shared journal and answers a fixed result.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tasks/task_base.h"

class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> entries_;
};

class RecordingTask : public TaskBase {
public:
    RecordingTask(Journal& journal, std::string name, bool result = true,
                  std::function<void()> work = {})
        : journal_(journal), name_(std::move(name)), result_(result), work_(std::move(work)) {}

    bool execute() override {
        // Recorded first, so a task whose work blocks or throws still shows up.
        journal_.add(name_);
        if (work_)
            work_();
        return result_;
    }

private:
    // Not owned: the journal must outlive its tasks, those held by a pool included.
    Journal& journal_;
    std::string name_;
    bool result_;
    std::function<void()> work_;
};

inline std::shared_ptr<RecordingTask> makeTask(Journal& journal, const std::string& name,
                                               bool result = true,
                                               std::function<void()> work = {}) {
    return std::make_shared<RecordingTask>(journal, name, result, std::move(work));
}
