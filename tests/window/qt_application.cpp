// One QApplication for the whole app suite, on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QApplication>

namespace {

class QtApplication : public testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    char name_[10] = "app_tests";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<QApplication> app_;
};

// gtest owns and deletes the environments it is given.
testing::Environment* const registered = testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
