// The configuration dialog at the message level: configDialogProc in the
// Linux dialog manager without a window, the settings store and the
// registry file in a temporary configuration folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/linux/dialog_manager.h"
#include "platform/linux/registry.h"
#include "platform/win32.h"
#include "settings/config_dialog.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Filled by captureDebug while the fixture's hook is installed. SetUp empties it, and tests that
// count lines empty it again just before the action they measure, or start from an empty folder,
// so that preparation does not add to the count.
std::vector<std::string> debugLines;
// The hook is a plain function with no fixture instance to write to, which is why the lines live
// at namespace scope. Each text is copied, so the pointer needs to be valid only during the call.
void captureDebug(const char* text) { debugLines.emplace_back(text); }

// Fields stand in the order of the registry values, with the delay fourth. {7, 9, 0, 2, 1}
// therefore means wavelength 7, frequency 9, pool size 0, delay 2, mode 1, and the same settings
// read expectControls(2, 7, 9, 0, 1) on screen.
struct Stored {
    DWORD waveLength, waveFrequency, poolSize, delay, videoMode;
};

// Gives each test its own empty configuration folder, so registry files cannot leak from one test
// to another. The usual order is storeSettings, then open, which loads what was stored, then input
// to the controls, and last storedSettings to see what reached the file.
class ConfigDialog : public ::testing::Test {
protected:
    fs::path folder;
    // Owned by the fixture: open creates it and TearDown destroys it. A test that destroys it
    // earlier has to set it back to null.
    Dialog* dialog = nullptr;

    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array, and the folder is
        // taken from it only after the call.
        char name[] = "/tmp/veltrane-config-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        InitCommonControls();
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // Follows the change of folder, so that nothing read from an earlier test's folder is
        // carried into this one.
        registryReset();
        // The settings are a global shared by the whole process; without this, values from the
        // previous test would still be in them.
        saverSettings = SaverSettings{};
        debugLines.clear();
        debugOutputSetHook(captureDebug);
    }

    void TearDown() override
    {
        // Null in tests that never open the dialog.
        if (dialog)
            dialogDestroy(dialog);
        debugOutputSetHook(nullptr);
        registryReset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        unsetenv("XDG_CONFIG_HOME");
    }

    fs::path registryFile() const { return folder / "veltrane" / "registry.reg"; }

    // The raw text of the file, for before and after comparisons. A file that cannot be opened
    // gives an empty string, so such a comparison means something only once settings have been
    // stored.
    std::string registryText() const
    {
        std::ifstream in(registryFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes through the registry calls instead of composing the file by hand, so the tests do not
    // depend on its format. The ASSERT macros need a void function, and a failure in one leaves
    // this helper, not the calling test.
    void storeSettings(const Stored& s)
    {
        HKEY key = nullptr;
        // The class parameter is a non-const char pointer, so a string literal cannot be passed
        // directly.
        char keyClass[] = "hmm";
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, keyClass, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::pair<const char*, DWORD> values[] = {{"WaveLength", s.waveLength},
                                                        {"WaveFrequency", s.waveFrequency},
                                                        {"PoolSize", s.poolSize},
                                                        {"Delay", s.delay},
                                                        {"VideoMode", s.videoMode}};
        for (const auto& [name, value] : values)
            ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                      ERROR_SUCCESS);
        // storedSettings and registryText look at the file, so the values have to be there once
        // the key is closed.
        RegCloseKey(key);
    }

    // Gives nullopt when the key is absent and also when a value is missing, has another type or
    // is not four bytes long, so a partly written set does not pass for a stored one.
    std::optional<Stored> storedSettings()
    {
        // Read the file afresh, as the next run of the saver would.
        registryReset();
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD out[5] = {};
        // Same order as the fields of Stored, which is filled by position below.
        const char* names[] = {"WaveLength", "WaveFrequency", "PoolSize", "Delay", "VideoMode"};
        bool complete = true;
        for (int i = 0; i < 5; ++i) {
            // Both are outputs as well, and size is also the capacity of the buffer on entry, so
            // they are set afresh for each value.
            DWORD type = 0, size = 4;
            if (RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<LPBYTE>(&out[i]), &size) !=
                    ERROR_SUCCESS ||
                type != REG_DWORD || size != 4)
                complete = false;
        }
        // Closed before the completeness check, so that the early return does not leave the key
        // open.
        RegCloseKey(key);
        if (!complete)
            return std::nullopt;
        return Stored{out[0], out[1], out[2], out[3], out[4]};
    }

    // The dialog procedure handles WM_INITDIALOG while the dialog is being created, so the
    // controls show the stored settings as soon as this returns. Settings must therefore be stored
    // before the call.
    void open()
    {
        const DialogTemplate* t = dialogFindTemplate(IDD_CONFIG);
        ASSERT_NE(t, nullptr);
        dialog = dialogCreate(t, configDialogProc, 0, DialogMetrics{});
        ASSERT_NE(dialog, nullptr);
    }

    HWND handle() { return dialogHandle(dialog); }
    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessageA(handle(), id, message, wParam, lParam);
    }
    int pos(int id) { return static_cast<int>(send(id, TBM_GETPOS)); }

    // A click in the middle of a control, through the dialog manager.
    void click(int id)
    {
        DialogControl* c = dialogItem(dialog, id);
        ASSERT_NE(c, nullptr);
        // A combo box is clicked in its text part: its template height also covers the dropped
        // list, so the middle of the whole rectangle could miss the visible field.
        DialogRect r = c->kind == DialogControlKind::ComboBox ? dialogComboGeometry(*dialog, *c).text : c->rect;
        int x = r.x + r.w / 2, y = r.y + r.h / 2;
        // Press and release at the same point, which is what a button needs to count as clicked.
        dialogMouseDown(dialog, x, y);
        dialogMouseUp(dialog, x, y);
    }

    // Arguments follow the control ids, delay first, unlike Stored. The combo box index is itself
    // the video mode: 0 for 640 x 480, 1 for 800 x 600.
    void expectControls(int delay, int waveLength, int waveFrequency, int poolSize, int videoMode)
    {
        EXPECT_EQ(pos(1000), delay);
        EXPECT_EQ(pos(1001), waveLength);
        EXPECT_EQ(pos(1002), waveFrequency);
        EXPECT_EQ(pos(1004), poolSize);
        EXPECT_EQ(send(1007, CB_GETCURSEL), videoMode);
    }
};

// Expected values come in registry order with the delay fourth. The check for a value comes first
// because reading through an empty optional would be undefined.
void expectStored(const std::optional<Stored>& s, DWORD waveLength, DWORD waveFrequency, DWORD poolSize, DWORD delay,
                  DWORD videoMode)
{
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->waveLength, waveLength);
    EXPECT_EQ(s->waveFrequency, waveFrequency);
    EXPECT_EQ(s->poolSize, poolSize);
    EXPECT_EQ(s->delay, delay);
    EXPECT_EQ(s->videoMode, videoMode);
}

TEST_F(ConfigDialog, InitDialogSetsRangesItemsAndPositionsFromTheSettings)
{
    // Five different values, so that two settings swapped between registry and controls would
    // show.
    storeSettings({7, 9, 0, 2, 1});
    open();
    for (int id : {1000, 1001, 1002, 1004}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(send(id, TBM_GETRANGEMIN), 0);
        EXPECT_EQ(send(id, TBM_GETRANGEMAX), 10);
        EXPECT_EQ(dialogItem(dialog, id)->ticFreq, 1);
    }
    ASSERT_EQ(send(1007, CB_GETCOUNT), 2);
    char text[32];
    // CB_GETLBTEXT returns the length without the terminating null: "640 x 480" has nine
    // characters.
    EXPECT_EQ(send(1007, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_STREQ(text, "640 x 480");
    EXPECT_EQ(send(1007, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_STREQ(text, "800 x 600");
    expectControls(2, 7, 9, 0, 1);
    EXPECT_EQ(dialogItem(dialog, 1007)->text, "800 x 600");
    EXPECT_FALSE(dialog->ended);
}

TEST_F(ConfigDialog, FirstRunShowsAndStoresTheDefaults)
{
    // Shows that the folder starts without settings, so the values found after open were written
    // by opening the dialog.
    ASSERT_FALSE(storedSettings().has_value());
    open();
    expectControls(5, 5, 5, 5, 0);
    expectStored(storedSettings(), 5, 5, 5, 5, 0);
}

TEST_F(ConfigDialog, InitDialogReturnsZeroAndOtherMessagesAreNotHandled)
{
    storeSettings({1, 2, 3, 4, 0});
    open();
    // Zero from WM_INITDIALOG tells the dialog manager not to set the default focus itself.
    EXPECT_EQ(configDialogProc(handle(), WM_INITDIALOG, 0, 0), 0);
    // The template's Cancel button has id 1014, not IDCANCEL, so the standard cancel command goes
    // unhandled and leaves the dialog open.
    EXPECT_EQ(configDialogProc(handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0), 0);
    EXPECT_EQ(configDialogProc(handle(), WM_COMMAND, MAKEWPARAM(1000, 0), 0), 0);
    EXPECT_EQ(configDialogProc(handle(), WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(dialog->ended);
}

TEST_F(ConfigDialog, DefaultsMovesTheSlidersAndSelects640WithoutSaving)
{
    // None of the stored values equals its default (5, 5, 5, 5 and mode 0), so each control has to
    // move for the test to pass.
    storeSettings({1, 2, 3, 4, 1});
    open();
    // Taken after open, because opening the dialog may itself write to the registry.
    std::string before = registryText();
    click(3);
    expectControls(5, 5, 5, 5, 0);
    EXPECT_EQ(dialogItem(dialog, 1007)->text, "640 x 480");
    EXPECT_FALSE(dialog->ended);
    // The global still holds the values loaded at open: Defaults changes the controls, and they
    // are not read back until OK.
    EXPECT_EQ(saverSettings.Delay, 4);
    EXPECT_EQ(saverSettings.VideoMode, 1);
    EXPECT_EQ(registryText(), before);
}

TEST_F(ConfigDialog, CancelSavesNothing)
{
    storeSettings({1, 2, 3, 4, 1});
    open();
    std::string before = registryText();
    click(3);  // Defaults, then moved further by hand
    send(1000, TBM_SETPOS, 1, 9);
    click(1014);
    // The result tells the two ways out apart: 0 after Cancel, 1 after OK.
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 0);
    EXPECT_EQ(registryText(), before);
    expectStored(storedSettings(), 1, 2, 3, 4, 1);
    EXPECT_EQ(saverSettings.Delay, 4);
    EXPECT_EQ(saverSettings.WaveLength, 1);
}

TEST_F(ConfigDialog, DefaultsThenOkWritesTheDefaults)
{
    // Defaults by itself saves nothing, so the fives found at the end show that OK reads the
    // controls and not the settings loaded at open.
    storeSettings({1, 2, 3, 4, 1});
    open();
    click(3);
    click(1015);
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 1);
    expectStored(storedSettings(), 5, 5, 5, 5, 0);
}

TEST_F(ConfigDialog, OkWritesTheEndPositionsAnd800x600)
{
    // The sliders run from 0 to 10. Starting in the middle, each goes to one of its ends, and
    // neighbouring settings go to opposite ends so that a mix-up is visible.
    storeSettings({5, 5, 5, 5, 0});
    open();
    send(1000, TBM_SETPOS, 1, 10);  // Delay
    send(1001, TBM_SETPOS, 1, 0);   // WaveLength
    send(1002, TBM_SETPOS, 1, 10);  // WaveFrequency
    send(1004, TBM_SETPOS, 1, 0);   // PoolSize
    send(1007, CB_SETCURSEL, 1);
    click(1015);
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 1);
    expectStored(storedSettings(), 0, 10, 0, 10, 1);
    EXPECT_EQ(saverSettings.Delay, 10);
    EXPECT_EQ(saverSettings.VideoMode, 1);
}

// What the process writes to standard error meanwhile, with no display to
// show a message box on, so that a box becomes one line there.
class NoDisplayStderr {
public:
    // Points descriptor 2 at a temporary file, which also catches output that does not go through
    // the C++ streams. Create it just before the action under test and call finish to get the
    // text.
    NoDisplayStderr()
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = std::getenv(name);
            // An empty optional records that the variable was not set, which is different from set
            // but empty, and finish then leaves it unset.
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        char name[] = "/tmp/veltrane-stderr-XXXXXX";
        file = mkstemp(name);
        // The file loses its name at once but lives on while the descriptor is open, so nothing is
        // left behind even if the test stops early.
        unlink(name);
        // Anything still buffered belongs to the real standard error and must go out before the
        // descriptor is redirected.
        std::fflush(stderr);
        savedFd = dup(2);
        dup2(file, 2);
    }
    // Restores standard error and the display variables when a failed ASSERT leaves the test
    // before finish is called.
    ~NoDisplayStderr() { finish(); }
    std::string finish()
    {
        // A negative savedFd means the work is done. The second call, from the destructor, then
        // neither closes descriptors twice nor appends the text again.
        if (savedFd < 0)
            return text;
        dup2(savedFd, 2);
        close(savedFd);
        savedFd = -1;
        char buffer[4096];
        // After dup2 this descriptor shares its file position with descriptor 2, which stands
        // behind the last byte written, so reading must go back to the start.
        lseek(file, 0, SEEK_SET);
        for (ssize_t got; (got = read(file, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        close(file);
        for (const auto& [name, value] : saved)
            if (value)
                setenv(name, value->c_str(), 1);
        return text;
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    int file = -1;
    int savedFd = -1;
    std::string text;
};

// Comparing the joined text with one expected line checks the wording and also that no further
// line with text was reported.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line;
    return all;
}

// OK with a store that fails: the person is told where and why, then the
// dialog closes as it always does.
TEST_F(ConfigDialog, OkWhenTheSettingsCannotBeStoredShowsWhyAndCloses)
{
    storeSettings({1, 2, 3, 4, 1});
    open();
    const std::string before = registryText();
    // The settings folder becomes a plain file: nothing can be saved in it.
    fs::rename(folder / "veltrane", folder / "moved");
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before
    // the save is tried.
    std::ofstream(folder / "veltrane") << "not a folder";
    debugLines.clear();
    NoDisplayStderr box;
    send(1000, TBM_SETPOS, 1, 9);
    click(1015);
    // Standard error is restored here, before the first assertion can leave the test.
    const std::string said = box.finish();
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 1);
    // The folder it failed on, not the file inside it.
    const std::string reason = (folder / "veltrane").string() + ": Not a directory";
    EXPECT_EQ(said, "Settings not saved: Your settings could not be saved.\n\n" + reason + "\n");
    EXPECT_EQ(joined(debugLines),
              "registry: cannot create the folder " + (folder / "veltrane").string() + ": Not a directory; not saved\n");
    // The earlier settings moved away with the folder, so their new place is where to check that
    // they are unchanged.
    std::ifstream in(folder / "moved" / "registry.reg");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), before);
}

// Outside the dialog (the saver's first run) a failed save is only a debug
// line: nobody is there to answer a box.
TEST_F(ConfigDialog, FailedFirstRunSaveOutsideTheDialogIsOnlyADebugLine)
{
    // No settings are stored first, so settingsLoad takes the path of a first run: it tries to
    // write the defaults, fails, and still leaves them in saverSettings.
    std::ofstream(folder / "veltrane") << "not a folder";
    NoDisplayStderr box;
    settingsLoad();
    EXPECT_EQ(box.finish(), "");
    EXPECT_EQ(saverSettings.Delay, 5);
    EXPECT_EQ(joined(debugLines),
              "registry: cannot create the folder " + (folder / "veltrane").string() + ": Not a directory; not saved\n");
}

// Each failed save names the file it failed on and the true reason, in the
// dialog's box and in its one debug line; the settings file stays as it was.
struct Obstacle {
    // Becomes the last part of the test's name, as in
    // Files/SaveObstacle.IsNamedWithItsReason/pipe, so it may hold only letters, digits and
    // underscores. The test body also chooses the obstacle by it.
    const char* name;
    const char* file;  // beside registry.reg
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the short name instead of the
// bytes of the struct.
void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

// Inherits the temporary folder and helpers of ConfigDialog; the parameter interface is what
// allows TEST_P on top of them.
class SaveObstacle : public ConfigDialog, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(SaveObstacle, IsNamedWithItsReason)
{
    storeSettings({1, 2, 3, 4, 1});
    settingsLoad();
    const fs::path at = folder / "veltrane" / GetParam().file;
    const std::string name = GetParam().name;
    fs::path kept = registryFile();
    if (name == "lockFolder" || name == "temporaryFolder") {
        // Clears a plain file left by storeSettings, if there is one; a missing file is no error.
        // The directory then put in its place cannot be opened for writing.
        fs::remove(at);
        fs::create_directory(at);
    } else if (name == "pipe") {
        // The settings are moved aside and compared there. Opening the pipe for reading would
        // block until some program opened it for writing.
        fs::rename(registryFile(), folder / "saved.reg");
        kept = folder / "saved.reg";
        ASSERT_EQ(mkfifo(registryFile().c_str(), 0600), 0);
    } else if (name == "readOnly") {
        fs::permissions(registryFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    std::ifstream in(kept);
    std::stringstream before;
    before << in.rdbuf();
    debugLines.clear();
    // The stored delay is 4, so a save that went through would change the file and fail the
    // comparison below.
    saverSettings.Delay = 9;
    EXPECT_FALSE(settingsSave());
    EXPECT_EQ(settingsSaveFailure(), at.string() + ": " + GetParam().reason);
    ASSERT_EQ(debugLines.size(), 1u) << joined(debugLines);
    EXPECT_NE(debugLines[0].find(at.string() + ": " + GetParam().reason + "; not saved\n"), std::string::npos)
        << debugLines[0];
    std::ifstream after(kept);
    std::stringstream now;
    now << after.rdbuf();
    EXPECT_EQ(now.str(), before.str());
    // The bits must survive too: a refused save may not make the file writable or put one with
    // other permissions in its place.
    if (name == "readOnly") {
        EXPECT_EQ(fs::status(registryFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveObstacle,
    ::testing::Values(Obstacle{"lockFolder", "registry.reg.lock", "Is a directory"},
                      Obstacle{"temporaryFolder", "registry.reg.tmp", "Is a directory"},
                      Obstacle{"pipe", "registry.reg", "it is not a regular file (a pipe, a socket or a device)"},
                      Obstacle{"readOnly", "registry.reg", "the settings file is read-only"}),
    [](const ::testing::TestParamInfo<Obstacle>& info) { return std::string(info.param.name); });

// A read-only settings file after OK: the dialog says so and closes, as for
// any failed save.
TEST_F(ConfigDialog, OkWithAReadOnlySettingsFileSaysSo)
{
    storeSettings({1, 2, 3, 4, 1});
    open();
    // Done after open, so that the dialog loads normally and the save on OK is what meets the
    // read-only file. The owner can still read it for the comparison.
    fs::permissions(registryFile(), fs::perms::owner_read);
    const std::string before = registryText();
    NoDisplayStderr box;
    send(1000, TBM_SETPOS, 1, 9);
    click(1015);
    const std::string said = box.finish();
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(said, "Settings not saved: Your settings could not be saved.\n\n" + registryFile().string() +
                        ": the settings file is read-only\n");
    EXPECT_EQ(registryText(), before);
}

// Another program holds the lock for good: a first run (which creates two
// keys and closes both) waits for it once, not once per close, and says so
// in one line.
TEST_F(ConfigDialog, AHeldLockIsWaitedForOnceAndReportedOnce)
{
    fs::create_directories(folder / "veltrane");
    const fs::path lockFile = folder / "veltrane" / "registry.reg.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, not to the process. The registry's own
    // open of the same file therefore conflicts with this one, and the test can play the other
    // program without starting one.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const auto start = std::chrono::steady_clock::now();
    settingsLoad();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(held);
    // One wait lasts 10 seconds and two would last 20. The limits of 9.5 and 19 leave room for
    // timing while still telling one from two.
    EXPECT_GE(seconds, 9.5);
    EXPECT_LT(seconds, 19.0) << "waited for the lock more than once";
    EXPECT_EQ(joined(debugLines), "registry: cannot lock " + lockFile.string() +
                                      ": another program has held it for 10 seconds; not saved\n");
    EXPECT_EQ(settingsSaveFailure(), lockFile.string() + ": another program has held it for 10 seconds");
    // The defaults are in force in memory although they could not be written.
    EXPECT_EQ(saverSettings.Delay, 5);
}

TEST_F(ConfigDialog, EnterWithASliderFocusedSavesAndCloses)
{
    storeSettings({5, 5, 5, 5, 0});
    open();
    click(1001);  // focuses the slider
    ASSERT_EQ(dialogFocusedId(dialog), 1001);
    // Home moves the slider to 0 wherever the click left it, so the stored wavelength is known: 0,
    // with the other settings still 5.
    dialogKeyDown(dialog, VK_HOME, false, false);
    // Enter goes to the default push button, which the template makes OK (1015), although the
    // slider has the focus.
    dialogKeyDown(dialog, VK_RETURN, false, false);
    ASSERT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 1);
    expectStored(storedSettings(), 0, 5, 5, 5, 0);
}

// Escape reaches a dialog as IDCANCEL, which the procedure does not handle because its Cancel
// button has id 1014. The way out without saving is that button.
TEST_F(ConfigDialog, EscapeLeavesTheDialogOpen)
{
    storeSettings({5, 5, 5, 5, 0});
    open();
    std::string before = registryText();
    dialogKeyDown(dialog, VK_ESCAPE, false, false);
    EXPECT_FALSE(dialog->ended);
    EXPECT_EQ(registryText(), before);
}

// Typing in the combo box can leave it without a selection; OK then keeps
// the video mode the dialog showed instead of storing CB_ERR.
TEST_F(ConfigDialog, OkWithoutAComboSelectionKeepsTheShownVideoMode)
{
    // Both modes are tried, because with mode 0 alone a fallback to 0 could not be told from
    // keeping the mode shown.
    for (DWORD shown : {0u, 1u}) {
        SCOPED_TRACE(shown);
        storeSettings({5, 5, 5, 5, shown});
        open();
        click(1007);
        dialogChar(dialog, 'x');
        ASSERT_EQ(send(1007, CB_GETCURSEL), CB_ERR);
        click(1015);
        ASSERT_TRUE(dialog->ended);
        std::optional<Stored> s = storedSettings();
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->videoMode, shown);
        dialogDestroy(dialog);
        // Each round opens a dialog of its own; without the null, TearDown would destroy the last
        // one a second time.
        dialog = nullptr;
    }
    bool reported = false;
    for (const std::string& line : debugLines)
        reported = reported || line.find("no video mode chosen") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(ConfigDialog, ReadControlsNeverStoresAnUnknownVideoMode)
{
    storeSettings({5, 5, 5, 5, 0});
    open();
    // An index of -1 clears the selection, so there is no choice in the combo box to read.
    send(1007, CB_SETCURSEL, static_cast<WPARAM>(-1));
    // With no selection the current mode would be kept, as in the test above, but 7 is not one of
    // the two modes, so the result falls back to 0.
    saverSettings.VideoMode = 7;  // not a mode the graphics layer knows
    configReadControls(handle());
    EXPECT_EQ(saverSettings.VideoMode, 0);
}

TEST_F(ConfigDialog, OutOfRangePositionsAreShownClampedToTheSliders)
{
    storeSettings({5, 5, 5, 5, 0});
    open();
    // Of the sliders' values, 25 comes down to 10 and -3 goes up to 0, while 10 and 0 are the
    // limits themselves and must stay as they are.
    saverSettings.Delay = 25;
    saverSettings.WaveLength = -3;
    saverSettings.WaveFrequency = 10;
    saverSettings.PoolSize = 0;
    saverSettings.VideoMode = 1;
    configShowSettings(handle());
    expectControls(10, 0, 10, 0, 1);
}

// ---- The template ------------------------------------------------------

struct ControlRow {
    const char* className;
    int id;
    const char* text;
    short x, y, width, height;
    DWORD style;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Compared with the template row by row, so the order is part of the expectation: it is the tab
// order. Positions and sizes are in dialog units, not pixels. The labels and group boxes share the
// id -1, so they can be told apart only by their place in the list.
const ControlRow expectedRows[23] = {
    {"Button", 1015, "OK", 306, 84, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"Button", 1014, "Cancel", 362, 84, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"Button", 3, "Defaults", 7, 84, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {"Button", -1, " Global Settings", 7, 7, 193, 69, kChild | BS_GROUPBOX},
    {"msctls_trackbar32", 1000, "Slider1", 40, 31, 127, 15,
     kChild | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP | TBS_NOTICKS},
    {"Static", -1, "Delay between Scenes:", 12, 23, 76, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Short", 21, 34, 18, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Long", 167, 34, 17, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Video Mode:", 23, 55, 41, 8, kChild | SS_LEFT | WS_GROUP},
    {"ComboBox", 1007, "", 67, 52, 65, 50, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT},
    {"msctls_trackbar32", 1001, "Slider1", 294, 20, 75, 17, kChild | WS_TABSTOP | TBS_TOP | TBS_NOTICKS},
    {"Static", -1, "Wavelength", 223, 24, 40, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Short", 270, 25, 18, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Long", 371, 24, 17, 8, kChild | SS_LEFT | WS_GROUP},
    {"msctls_trackbar32", 1002, "Slider1", 294, 37, 75, 17,
     kChild | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP | TBS_NOTICKS},
    {"Static", -1, "Frequency", 223, 40, 38, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Low", 270, 40, 14, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "High", 370, 41, 16, 8, kChild | SS_LEFT | WS_GROUP},
    {"msctls_trackbar32", 1004, "Slider1", 294, 53, 75, 17,
     kChild | WS_TABSTOP | TBS_AUTOTICKS | TBS_TOP | TBS_NOTICKS},
    {"Static", -1, "Pool Size", 223, 56, 35, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Small", 270, 56, 18, 8, kChild | SS_LEFT | WS_GROUP},
    {"Static", -1, "Large", 370, 57, 19, 8, kChild | SS_LEFT | WS_GROUP},
    {"Button", -1, " Water Settings ", 204, 7, 208, 69, kChild | BS_GROUPBOX},
};

TEST(ConfigDialogTemplate, HeaderIsAsTheResourceGivesIt)
{
    const DialogTemplate* t = dialogFindTemplate(IDD_CONFIG);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT |
                                           DS_NOFAILCREATE));
    EXPECT_EQ(t->style & WS_SYSMENU, 0u) << "no system menu, so no close box";
    EXPECT_STREQ(t->caption, "Configuration - Veltrane 1.0");
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_STREQ(t->faceName, "MS Sans Serif");
    EXPECT_EQ(t->x, 0);
    EXPECT_EQ(t->y, 0);
    EXPECT_EQ(t->width, 419);
    EXPECT_EQ(t->height, 105);
    EXPECT_EQ(t->itemCount, 23);
}

TEST(ConfigDialogTemplate, ControlsInTabOrderWithTheirIdsTextsPlacesAndStyles)
{
    const DialogTemplate* t = dialogFindTemplate(IDD_CONFIG);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->itemCount, 23);
    for (int i = 0; i < 23; ++i) {
        // Counts rows from 1, as the failure message of the resource script test does.
        SCOPED_TRACE(i + 1);
        const DialogItemTemplate& got = t->items[i];
        const ControlRow& want = expectedRows[i];
        // Window class names are not case-sensitive on Windows, so a difference in case is not an
        // error.
        EXPECT_STRCASEEQ(got.className, want.className);
        EXPECT_EQ(got.id, want.id);
        EXPECT_STREQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.style, want.style);
    }
}

// The Windows resource script is generated from the same definition; when
// the resource compiler is at hand, its view of dialog 105 must match.
TEST(ConfigDialogTemplate, ResourceScriptYieldsTheSameDialog)
{
    if (std::system("command -v x86_64-w64-mingw32-windres >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed";
    // Three steps up from tests/settings/test_config_dialog.cpp lead to the project's root. A
    // relative __FILE__ is resolved against the working directory of the test run.
    fs::path settings = fs::path(__FILE__).parent_path().parent_path().parent_path() / "settings";
    // Standard error is merged into the output so that the compiler's messages appear in the
    // failure text.
    std::string command = "x86_64-w64-mingw32-windres -I '" + settings.string() + "' -O rc '" +
                          (settings / "veltrane.rc").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    ASSERT_EQ(pclose(pipe), 0) << out;

    EXPECT_NE(out.find("105 DIALOGEX"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0, 0, 419, 105"), std::string::npos) << out;
    // The header's styles as one number: WS_POPUP 0x80000000, WS_CAPTION 0xc00000, DS_CENTER
    // 0x800, DS_MODALFRAME 0x80, DS_SETFONT 0x40 and DS_NOFAILCREATE 0x10.
    EXPECT_NE(out.find("STYLE 0x80c008d0"), std::string::npos) << out;
    EXPECT_NE(out.find("CAPTION \"Configuration - Veltrane 1.0\""), std::string::npos) << out;
    EXPECT_NE(out.find("FONT 8, \"MS Sans Serif\""), std::string::npos) << out;
    // Each search starts at the previous match, so a control listed too early is not found. A
    // missing row leaves the position alone, and the rows after it are still checked.
    size_t at = 0;
    for (int i = 0; i < 23; ++i) {
        const ControlRow& want = expectedRows[i];
        std::string cls = want.className;
        // The resource compiler prints class names in capitals. The cast to unsigned char is
        // needed because toupper is undefined for negative values.
        for (char& c : cls)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        char line[256];
        // The first row becomes CONTROL "OK", 1015, "BUTTON", 0x50010001, 306, 84, 50, 14. The
        // text has to match the tool's output character for character, including the spaces and
        // the lower-case hexadecimal style.
        std::snprintf(line, sizeof line, "CONTROL \"%s\", %d, \"%s\", 0x%x, %d, %d, %d, %d", want.text, want.id,
                      cls.c_str(), static_cast<unsigned>(want.style), want.x, want.y, want.width, want.height);
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "row " << i + 1 << ": " << line << "\n" << out;
        if (found != std::string::npos)
            at = found;
    }
}

}  // namespace
