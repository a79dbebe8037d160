// The controls of the configuration dialog as the Linux dialog manager runs
// them: layout in dialog units, focus and tab order, Enter and Escape,
// push buttons, trackbars and the drop-down combo box, driven by keyboard
// and mouse input without a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/linux/common_controls.h"
#include "platform/linux/dialog_manager.h"
#include "platform/win32.h"
#include "settings/config_dialog.h"

// The D-Bus and X libraries that SDL opens keep some memory until the
// process ends; that is theirs, not the dialog's.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak sanitizer looks this function up by name, hence the C linkage. Each line hides
    // leaks whose call stack passes through a matching library.
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n";
}

// Template 105 is registered by the configuration dialog's object file,
// which a program links when it refers to the dialog procedure.
DLGPROC testLinksTheConfigDialog = configDialogProc;

namespace {

// One call of the recording procedure. The dialog handle is left out, so tests that use two
// dialogs could not tell them apart here.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because a dialog procedure is a plain function that cannot carry a reference to the test.
// The fixture clears both lists before it creates the dialog.
std::vector<Received> received;
std::vector<std::string> debugLines;
void captureDebug(const char* text) { debugLines.emplace_back(text); }

// Sets the controls up as the configuration dialog does and records what
// arrives; it never ends the dialog by itself.
INT_PTR recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before anything else, so WM_INITDIALOG is entry 0 whatever the setup below causes.
    received.push_back({message, wParam, lParam});
    if (message == WM_INITDIALOG) {
        for (int id : {1000, 1001, 1002, 1004}) {
            // The range is packed into one value: low word 0 is the minimum and high word 0xA the
            // maximum, 10. It comes before the position, which is held within the range.
            SendDlgItemMessageA(dialog, id, TBM_SETRANGE, 1, 0xA0000);
            SendDlgItemMessageA(dialog, id, TBM_SETPOS, 1, 5);
        }
        SendDlgItemMessageA(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("640 x 480"));
        SendDlgItemMessageA(dialog, 1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800 x 600"));
        // Index 0 is "640 x 480", which sorts before "800 x 600". Many tests count on this start:
        // sliders at 5, the first mode selected and the list closed.
        SendDlgItemMessageA(dialog, 1007, CB_SETCURSEL, 0, 0);
    }
    return 0;
}

// Keeps just the control ids of the WM_COMMAND messages, in order of arrival. An empty result
// therefore means that no button was activated, whatever else was received.
std::vector<int> commands()
{
    std::vector<int> ids;
    for (const Received& r : received) {
        if (r.message == WM_COMMAND)
            ids.push_back(LOWORD(r.wParam));
    }
    return ids;
}

// Opens the real template with recordingProc in place of the real procedure, so a test sees what
// the controls send without anything being saved or closed. Input goes in through key, clickAt and
// the mouse functions, and results are read with send, item and commands.
class DialogControls : public ::testing::Test {
protected:
    Dialog* dialog = nullptr;
    // Fixed metrics keep the pixel layout the same on every machine. A horizontal unit is 7/4
    // pixel and a vertical one 13/8, so the 419 by 105 units become 733 by 171 pixels.
    const DialogMetrics metrics{7, 13, 13};

    void SetUp() override
    {
        // Must come before dialogCreate: without it the dialog opens without its trackbars.
        InitCommonControls();
        received.clear();
        debugLines.clear();
        debugOutputSetHook(captureDebug);
        dialog = dialogCreate(dialogFindTemplate(IDD_CONFIG), recordingProc, 0x1234, metrics);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        dialogDestroy(dialog);
        debugOutputSetHook(nullptr);
    }

    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessageA(dialogHandle(dialog), id, message, wParam, lParam);
    }
    // Dereferences the lookup without a check, so the id has to exist in the dialog.
    DialogControl& item(int id) { return *dialogItem(dialog, id); }
    void key(int vk, bool shift = false, bool alt = false) { dialogKeyDown(dialog, vk, shift, alt); }
    void clickAt(int x, int y)
    {
        dialogMouseDown(dialog, x, y);
        dialogMouseUp(dialog, x, y);
    }
    // Walks there with Tab as a user would. The dialog has 8 tab stops, so 10 steps reach any of
    // them from any start; the limit stops the loop when an id cannot take focus.
    void focus(int id)
    {
        for (int step = 0; step < 10 && dialogFocusedId(dialog) != id; ++step)
            key(VK_TAB);
        ASSERT_EQ(dialogFocusedId(dialog), id);
    }
    TrackbarGeometry track(int id) { return dialogTrackbarGeometry(*dialog, item(id)); }
    // Computed afresh at each call. Fetch it again after opening the list, since a copy taken
    // earlier describes the closed control.
    ComboGeometry combo() { return dialogComboGeometry(*dialog, item(1007)); }
    int centreY(const DialogRect& r) { return r.y + r.h / 2; }
};

// First in this file: once InitCommonControls has run it stays in force.
TEST(DialogWithoutCommonControls, OpensWithoutItsTrackbars)
{
    if (commonControlsInitialized())
        GTEST_SKIP() << "InitCommonControls already ran in this process";
    debugLines.clear();
    debugOutputSetHook(captureDebug);
    Dialog* d = dialogCreate(dialogFindTemplate(IDD_CONFIG), recordingProc, 0, DialogMetrics{});
    ASSERT_NE(d, nullptr);
    // There is no trackbar to answer, so the message yields 0 and not the 5 that the procedure
    // tried to set. The combo box below works as usual.
    EXPECT_EQ(SendDlgItemMessageA(dialogHandle(d), 1000, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialogHandle(d), 1007, CB_GETCOUNT, 0, 0), 2);
    std::vector<int> order;
    // Reads the focus and then presses Tab, five times for four remaining stops, so the last entry
    // shows that the order wraps round to OK.
    for (int i = 0; i < 5; ++i) {
        order.push_back(dialogFocusedId(d));
        dialogKeyDown(d, VK_TAB, false, false);
    }
    EXPECT_EQ(order, (std::vector<int>{1015, 1014, 3, 1007, 1015})) << "the missing trackbars take no focus";
    int reports = 0;
    for (const std::string& line : debugLines)
        reports += line.find("needs InitCommonControls") != std::string::npos;
    // One report for each of the trackbars 1000, 1001, 1002 and 1004.
    EXPECT_EQ(reports, 4);
    dialogDestroy(d);
    debugOutputSetHook(nullptr);
}

// The product is divided only at the end and halves go away from zero: 306 * 7 / 4 is 535.5 and
// gives 536, and -6 * 7 / 4 is -10.5 and gives -11. Plain integer division would cut both towards
// zero.
TEST(DialogUnits, RoundLikeMulDiv)
{
    struct Case {
        int units, base, divisor, pixels;
    } cases[] = {
        {419, 7, 4, 733},  // 733.25
        {306, 7, 4, 536},  // 535.5 rounds up
        {14, 13, 8, 23},   // 22.75
        {105, 13, 8, 171}, // 170.625
        {4, 6, 4, 6},
        {0, 7, 4, 0},
        {-6, 7, 4, -11},   // -10.5 rounds away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogUnitsToPixels(c.units, c.base, c.divisor), c.pixels) << c.units << "*" << c.base;
}

TEST_F(DialogControls, LayoutFollowsTheBaseUnits)
{
    EXPECT_EQ(dialog->width, 733);
    EXPECT_EQ(dialog->height, 171);
    struct Case {
        int index;
        DialogRect rect;
    } cases[] = {
        {0, {536, 137, 88, 23}},   // OK: 306,84 50x14
        {4, {70, 50, 222, 24}},    // delay trackbar: 40,31 127x15
        {9, {117, 85, 114, 81}},   // combo box: 67,52 65x50
        {22, {357, 11, 364, 112}}, // water group box: 204,7 208x69
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const DialogRect& r = dialog->controls[c.index].rect;
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.w, c.rect.w);
        EXPECT_EQ(r.h, c.rect.h);
    }
}

TEST_F(DialogControls, InitDialogComesFirstWithTheParameterAndTheFirstTabStop)
{
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_INITDIALOG));
    EXPECT_EQ(received[0].lParam, 0x1234);
    // wParam carries the control about to receive the focus, and a control's handle is the address
    // of its DialogControl.
    EXPECT_EQ(received[0].wParam, reinterpret_cast<WPARAM>(&item(1015)));
    EXPECT_EQ(dialogFocusedId(dialog), 1015);
}

TEST_F(DialogControls, TabFollowsTheTemplateOrderBothWays)
{
    // The order is that of the template and not of the ids: the combo box 1007 lies between 1000
    // and 1001. OK stands at both ends to show the wrap; the Tab after the last check moves on to
    // Cancel, where the way back starts.
    const int order[] = {1015, 1014, 3, 1000, 1007, 1001, 1002, 1004, 1015};
    for (int id : order) {
        EXPECT_EQ(dialogFocusedId(dialog), id);
        key(VK_TAB);
    }
    // Now on Cancel; Shift+Tab walks back.
    const int back[] = {1014, 1015, 1004, 1002, 1001, 1007, 1000, 3};
    for (int id : back) {
        EXPECT_EQ(dialogFocusedId(dialog), id);
        key(VK_TAB, true);
    }
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, EnterActivatesTheFocusedButtonElseTheDefaultOne)
{
    // A focused push button answers Enter itself, while a slider or the combo box leaves it to the
    // default button 1015.
    struct Case {
        int focused, sent;
    } cases[] = {{1015, 1015}, {1014, 1014}, {3, 3}, {1000, 1015}, {1007, 1015}, {1004, 1015}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        focus(c.focused);
        // Drops what earlier rounds recorded, so exactly one command is expected for each key. The
        // rounds can go on because recordingProc never ends the dialog.
        received.clear();
        key(VK_RETURN);
        EXPECT_EQ(commands(), std::vector<int>{c.sent});
    }
}

TEST_F(DialogControls, DefaultMarkMovesToAFocusedPushButton)
{
    // dialogDefaultButton returns an index into controls, not an id. The mark goes to a focused
    // push button and falls back to OK as soon as the focus is on another kind of control.
    EXPECT_EQ(dialog->controls[dialogDefaultButton(dialog)].id, 1015);
    focus(3);
    EXPECT_EQ(dialog->controls[dialogDefaultButton(dialog)].id, 3);
    focus(1000);
    EXPECT_EQ(dialog->controls[dialogDefaultButton(dialog)].id, 1015);
}

TEST_F(DialogControls, EscapeSendsIdCancelAndTheDialogStays)
{
    key(VK_ESCAPE);
    ASSERT_EQ(commands(), std::vector<int>{IDCANCEL});
    // lParam would name the sending control; with no control of that id it is 0.
    EXPECT_EQ(received.back().lParam, 0) << "there is no control with id IDCANCEL";
    EXPECT_FALSE(dialog->ended);
}

TEST_F(DialogControls, SpaceClicksTheFocusedButtonOnRelease)
{
    focus(3);
    key(VK_SPACE);
    // The key only presses the button down. The command is held back until the key comes up.
    EXPECT_TRUE(item(3).pressed);
    EXPECT_TRUE(commands().empty());
    dialogKeyUp(dialog, VK_SPACE);
    EXPECT_EQ(commands(), std::vector<int>{3});
    EXPECT_FALSE(item(3).pressed);
}

TEST_F(DialogControls, ButtonClickSendsItsIdAndHandleOnlyWhenReleasedInside)
{
    const DialogRect r = item(1014).rect;
    dialogMouseDown(dialog, r.x + 5, r.y + 5);
    EXPECT_TRUE(item(1014).pressed);
    EXPECT_EQ(dialogFocusedId(dialog), 1014);
    // Dragging off the button lifts it while the mouse is still down. Releasing out there cancels
    // the click, though the focus has already moved.
    dialogMouseMove(dialog, r.x - 20, r.y + 5);
    EXPECT_FALSE(item(1014).pressed);
    dialogMouseUp(dialog, r.x - 20, r.y + 5);
    EXPECT_TRUE(commands().empty());

    // Two pixels inside the far corner, so the hit area has to cover the button's full size.
    clickAt(r.x + r.w - 2, r.y + r.h - 2);
    ASSERT_EQ(commands(), std::vector<int>{1014});
    EXPECT_EQ(received.back().lParam, reinterpret_cast<LPARAM>(&item(1014)));
}

TEST_F(DialogControls, ClicksOnGroupBoxesAndLabelsDoNothing)
{
    const DialogRect label = dialog->controls[5].rect;  // "Delay between Scenes:"
    clickAt(label.x + 2, label.y + 2);
    const DialogRect group = dialog->controls[22].rect;
    // This point lies in the group box alone: below its last slider, which ends about 114 pixels
    // down while the click is at 120, and left of its labels.
    clickAt(group.x + 2, group.y + group.h - 3);
    EXPECT_EQ(dialogFocusedId(dialog), 1015);
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, TrackbarKeys)
{
    // Arrow keys move by 1, Page Up and Page Down by 2, and all stop at the ends: from 1 a page up
    // would give -1 and stays at 0, from 9 a page down would give 11 and stays at 10.
    struct Case {
        int from, vk, to;
    } cases[] = {
        {5, VK_LEFT, 4}, {5, VK_RIGHT, 6}, {5, VK_UP, 4},    {5, VK_DOWN, 6},   {5, VK_PRIOR, 3},
        {5, VK_NEXT, 7}, {5, VK_HOME, 0},  {5, VK_END, 10},  {0, VK_LEFT, 0},   {1, VK_PRIOR, 0},
        {10, VK_NEXT, 10}, {10, VK_RIGHT, 10}, {9, VK_NEXT, 10},
    };
    focus(1002);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.vk);
        send(1002, TBM_SETPOS, 1, c.from);
        key(c.vk);
        EXPECT_EQ(send(1002, TBM_GETPOS), c.to);
    }
    // Moving a slider sends no WM_COMMAND; the position has to be asked for.
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, TrackbarThumbFollowsTheMouse)
{
    TrackbarGeometry g = track(1000);
    DialogRect thumb = dialogTrackbarThumb(g, item(1000));
    int y = centreY(thumb);
    // Grabbing the thumb by its middle leaves no offset between pointer and thumb, so the
    // positions below follow from the pointer's x alone.
    int grab = thumb.x + thumb.w / 2;
    dialogMouseDown(dialog, grab, y);
    EXPECT_EQ(dialogFocusedId(dialog), 1000);
    // 40 pixels beyond the end of the track; the position stops at 10.
    dialogMouseMove(dialog, g.last + 40, y);
    EXPECT_EQ(send(1000, TBM_GETPOS), 10);
    dialogMouseMove(dialog, g.first - 40, y + 30);  // off the control, still dragging
    EXPECT_EQ(send(1000, TBM_GETPOS), 0);
    // Three tenths of the way along a range of 0 to 10 is position 3.
    int third = g.first + (g.last - g.first) * 3 / 10;
    dialogMouseMove(dialog, third, y);
    EXPECT_EQ(send(1000, TBM_GETPOS), 3);
    dialogMouseUp(dialog, third, y);
    dialogMouseMove(dialog, g.last, y);  // released: no more dragging
    EXPECT_EQ(send(1000, TBM_GETPOS), 3);
}

TEST_F(DialogControls, TrackbarClickBesideTheThumbPagesTowardsIt)
{
    TrackbarGeometry g = track(1004);
    int y = centreY(dialogTrackbarThumb(g, item(1004)));
    // Each click pages once by 2 towards the pointer: 5 becomes 3 here, and the click at the other
    // end brings it back to 5.
    clickAt(g.first, y);
    EXPECT_EQ(send(1004, TBM_GETPOS), 3);
    clickAt(g.last, y);
    EXPECT_EQ(send(1004, TBM_GETPOS), 5);
    EXPECT_EQ(dialogFocusedId(dialog), 1004);
}

TEST_F(DialogControls, TrackbarHeldBesideTheThumbPagesUntilItReachesThePointer)
{
    TrackbarGeometry g = track(1000);
    int y = centreY(dialogTrackbarThumb(g, item(1000)));
    EXPECT_FALSE(dialogWantsRepeat(dialog));
    dialogMouseDown(dialog, g.last, y);
    // The press itself already pages once, from 5 to 7. Each dialogRepeat stands for one tick of a
    // held button: 9 next, then 10, where the range cuts off the 11.
    EXPECT_EQ(send(1000, TBM_GETPOS), 7);
    ASSERT_TRUE(dialogWantsRepeat(dialog));
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 9);
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 10);
    dialogRepeat(dialog);  // the thumb is under the pointer now
    EXPECT_EQ(send(1000, TBM_GETPOS), 10);
    // Pages keep the first direction: moving the pointer back does not
    // reverse them.
    dialogMouseMove(dialog, g.first, y);
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 10);
    dialogMouseUp(dialog, g.first, y);

    // Held between two positions: the thumb pages past the pointer once and
    // stays there instead of swinging round it.
    int between = g.first + (g.last - g.first) * 45 / 100;
    // The pointer is at 45 percent, that is at position 4.5. The pages go 10, 8, 6, 4; at 4 the
    // thumb has passed the pointer, and paging back would only make it swing between 4 and 6.
    dialogMouseDown(dialog, between, y);
    EXPECT_EQ(send(1000, TBM_GETPOS), 8);
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 6);
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 4);
    dialogRepeat(dialog);
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 4);
    dialogMouseUp(dialog, g.first, y);
    EXPECT_FALSE(dialogWantsRepeat(dialog));
    // After the release a late repeat must change nothing.
    dialogRepeat(dialog);
    EXPECT_EQ(send(1000, TBM_GETPOS), 4);
}

TEST_F(DialogControls, TrackbarPositionStaysInItsRange)
{
    send(1001, TBM_SETPOS, 1, 99);
    EXPECT_EQ(send(1001, TBM_GETPOS), 10);
    send(1001, TBM_SETPOS, 1, -4);
    EXPECT_EQ(send(1001, TBM_GETPOS), 0);
    send(1001, TBM_SETPOS, 1, 8);
    // The position is 8 when the range shrinks to 2 to 6, so it is pulled in to 6 without a
    // further TBM_SETPOS.
    send(1001, TBM_SETRANGE, 1, MAKELPARAM(2, 6));
    EXPECT_EQ(send(1001, TBM_GETPOS), 6);
    EXPECT_EQ(send(1001, TBM_GETRANGEMIN), 2);
    EXPECT_EQ(send(1001, TBM_GETRANGEMAX), 6);
}

TEST_F(DialogControls, ComboAddStringKeepsTheItemsSorted)
{
    // The return value is the place where the item was sorted in: between "640 x 480" and "800 x
    // 600", hence 1.
    EXPECT_EQ(send(1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("720 x 400")), 1);
    // Items sort as text, not as numbers: "1" comes before "6", so 1024 goes to the front. This
    // moves the selected "640 x 480" from index 0 to 1.
    EXPECT_EQ(send(1007, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("1024 x 768")), 0);
    // A null text is refused and adds nothing, so the count below is 4 and not 5.
    EXPECT_EQ(send(1007, CB_ADDSTRING, 0, 0), CB_ERR);
    const char* order[] = {"1024 x 768", "640 x 480", "720 x 400", "800 x 600"};
    ASSERT_EQ(send(1007, CB_GETCOUNT), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(item(1007).items[i], order[i]);
    // The selected item moved down with the insertions.
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
}

TEST_F(DialogControls, ComboSetCurSelOutsideTheItemsClearsTheSelection)
{
    EXPECT_EQ(send(1007, CB_SETCURSEL, 1), 1);
    EXPECT_EQ(item(1007).text, "800 x 600");
    // With two items, index 2 is just past the end. The call fails, but it still clears the
    // selection and the text.
    EXPECT_EQ(send(1007, CB_SETCURSEL, 2), CB_ERR);
    EXPECT_EQ(send(1007, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(item(1007).text, "");
    // -1 is the usual way to ask for no selection, and CB_ERR is the answer here too, so the
    // return value alone does not mark a mistake.
    EXPECT_EQ(send(1007, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
    EXPECT_EQ(send(1007, CB_GETLBTEXTLEN, 5), CB_ERR);
}

TEST_F(DialogControls, ComboOpensWithAltDownAndChoosesWithArrowsAndEnter)
{
    focus(1007);
    key(VK_DOWN, false, true);
    ASSERT_EQ(send(1007, CB_GETDROPPEDSTATE), TRUE);
    // In the open list, Down moves from item 0 to item 1, and Enter takes it and closes the list.
    key(VK_DOWN);
    key(VK_RETURN);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
    EXPECT_EQ(item(1007).text, "800 x 600");
    EXPECT_TRUE(commands().empty()) << "Enter in the open list only chooses";
    // With the list closed, the same key reaches the default button again.
    key(VK_RETURN);
    EXPECT_EQ(commands(), std::vector<int>{1015});
}

TEST_F(DialogControls, EscapeInTheOpenListRestoresTheSelection)
{
    focus(1007);
    key(VK_F4);
    ASSERT_EQ(send(1007, CB_GETDROPPEDSTATE), TRUE);
    // Moves off item 0 first, otherwise there would be nothing for Escape to undo. The empty
    // command list shows that Escape was used up by the list and did not send IDCANCEL.
    key(VK_DOWN);
    key(VK_ESCAPE);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 0);
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, ClosedComboChangesItsSelectionWithUpAndDown)
{
    focus(1007);
    key(VK_DOWN);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
    // Already on the last of two items: the selection stays there and does not wrap to the first.
    key(VK_DOWN);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
    key(VK_UP);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 0);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
}

TEST_F(DialogControls, ComboChoosesWithTheMouse)
{
    ComboGeometry g = combo();
    clickAt(g.button.x + g.button.w / 2, centreY(g.button));
    ASSERT_EQ(send(1007, CB_GETDROPPEDSTATE), TRUE);
    EXPECT_EQ(dialogFocusedId(dialog), 1007);
    // The list rectangle and the number of visible rows are needed now, so the geometry is taken
    // again with the list open.
    g = combo();
    ASSERT_EQ(g.visibleItems, 2);
    // One pixel for the list's border, one whole row to skip the first item, and half a row to
    // land in the middle of the second.
    int secondRow = g.list.y + 1 + g.itemHeight + g.itemHeight / 2;
    dialogMouseMove(dialog, g.list.x + 10, secondRow);
    EXPECT_EQ(item(1007).hotItem, 1);
    clickAt(g.list.x + 10, secondRow);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
}

TEST_F(DialogControls, PressOnTheArrowDragToAnItemAndReleaseChoosesIt)
{
    ComboGeometry g = combo();
    // The button is not released here: a single press opens the list, travels to the item and
    // chooses it on release. The geometry is fetched again once the list is down.
    dialogMouseDown(dialog, g.button.x + 2, centreY(g.button));
    g = combo();
    int secondRow = g.list.y + 1 + g.itemHeight + g.itemHeight / 2;
    dialogMouseMove(dialog, g.list.x + 10, secondRow);
    dialogMouseUp(dialog, g.list.x + 10, secondRow);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
}

TEST_F(DialogControls, AClickOutsideTheOpenListOnlyClosesIt)
{
    focus(1007);
    key(VK_DOWN, false, true);
    // Item 1 is highlighted but not yet chosen, so a selection of 0 afterwards proves that the
    // highlight was dropped.
    key(VK_DOWN);
    const DialogRect cancel = item(1014).rect;
    // The click lands on Cancel, but the open list uses it up, so no command is sent.
    clickAt(cancel.x + 5, cancel.y + 5);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
    EXPECT_EQ(send(1007, CB_GETCURSEL), 0);
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, TypingSelectsOnlyAnItemsWholeText)
{
    focus(1007);
    // Taking the focus selects the whole text, so the first typed character replaces "640 x 480"
    // instead of being added to it.
    ASSERT_TRUE(item(1007).textSelected);
    for (char c : std::string("800 X 60"))
        dialogChar(dialog, c);
    // Eight characters are only the beginning of "800 x 600" and select nothing. The final 0
    // completes it, and the match ignores case, as the typed X is a capital. Backspace then breaks
    // the match again.
    EXPECT_EQ(item(1007).text, "800 X 60");
    EXPECT_EQ(send(1007, CB_GETCURSEL), CB_ERR);
    dialogChar(dialog, '0');
    EXPECT_EQ(send(1007, CB_GETCURSEL), 1);
    key(VK_BACK);
    EXPECT_EQ(send(1007, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(item(1007).text, "800 X 60");
}

TEST_F(DialogControls, LosingFocusClosesTheList)
{
    focus(1007);
    key(VK_DOWN, false, true);
    // Tab is not held back by the open list: it closes the list and moves to the next stop, 1001.
    key(VK_TAB);
    EXPECT_EQ(dialogFocusedId(dialog), 1001);
    EXPECT_EQ(send(1007, CB_GETDROPPEDSTATE), FALSE);
}

TEST_F(DialogControls, EndDialogStopsInputAndKeepsTheResult)
{
    // The Dialog object stays valid until dialogDestroy, so the flag and the result can still be
    // read; only input is ignored from here on.
    EXPECT_TRUE(EndDialog(dialogHandle(dialog), 42));
    EXPECT_TRUE(dialog->ended);
    EXPECT_EQ(dialog->result, 42);
    key(VK_RETURN);
    EXPECT_TRUE(commands().empty());
}

TEST_F(DialogControls, BadHandlesAndIdsAreReportedAndHarmless)
{
    int notADialog = 0;
    // The address of an ordinary variable: not null, yet not a dialog either, so a plain null
    // check would not catch it.
    HWND bogus = reinterpret_cast<HWND>(&notADialog);
    EXPECT_EQ(SendDlgItemMessageA(bogus, 1000, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(nullptr, 1000, TBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(EndDialog(bogus, 1));
    EXPECT_EQ(send(999, TBM_GETPOS), 0);
    // One line each for the two bad handles sent a message, the failed EndDialog and the unknown
    // id 999. The check also shows that opening the dialog in SetUp reported nothing.
    EXPECT_EQ(debugLines.size(), 4u);
    EXPECT_NE(debugLines.back().find("no control 999"), std::string::npos) << debugLines.back();
    EXPECT_EQ(dialogCreate(nullptr, recordingProc, 0, metrics), nullptr);
    EXPECT_EQ(dialogCreate(dialogFindTemplate(IDD_CONFIG), nullptr, 0, metrics), nullptr);
}

TEST(DialogBox, UnknownTemplatesAndNoDisplayReturnMinusOne)
{
    debugLines.clear();
    debugOutputSetHook(captureDebug);
    // Three reasons to fail before any display is needed: an id without a template, a template
    // given by name, and a missing procedure. Each gives -1 and one debug line.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4321), nullptr, recordingProc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "CONFIG", nullptr, recordingProc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_CONFIG), nullptr, nullptr, 0), -1);
    EXPECT_EQ(debugLines.size(), 3u);

    // Without a display the dialog cannot open; its procedure never runs.
    // (A dialog shown earlier in this process leaves its display open.)
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // GTEST_SKIP returns at once, so the hook has to be removed before it.
        debugOutputSetHook(nullptr);
        GTEST_SKIP() << "the video subsystem is already up";
    }
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid after unsetenv; display itself
    // is used later only to tell whether there was a value.
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    received.clear();
    // X11 without a server, and a driver that draws nowhere.
    for (const char* driver : {"x11", "offscreen"}) {
        SCOPED_TRACE(driver);
        // Naming the driver keeps SDL from choosing one that happens to work on this machine.
        setenv("SDL_VIDEODRIVER", driver, 1);
        debugLines.clear();
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_CONFIG), nullptr, recordingProc, 0), -1);
        ASSERT_EQ(debugLines.size(), 1u);
        EXPECT_NE(debugLines.back().find("no display"), std::string::npos) << debugLines.back();
    }
    unsetenv("SDL_VIDEODRIVER");
    // Not even WM_INITDIALOG arrived, so the display is checked before the dialog is set up.
    EXPECT_TRUE(received.empty());
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    debugOutputSetHook(nullptr);
}

// Ends the dialog with the parameter plus one. The caller's result thus proves two things at once:
// the parameter reached WM_INITDIALOG, and the value given to EndDialog came back.
INT_PTR endAtOnceProc(HWND dialog, UINT message, WPARAM, LPARAM initParam)
{
    if (message == WM_INITDIALOG)
        EndDialog(dialog, static_cast<INT_PTR>(initParam) + 1);
    return 0;
}

}  // namespace

// A dialog procedure may end the dialog in WM_INITDIALOG; the window then
// never shows and DialogBoxParamA returns EndDialog's result.
TEST(DialogBoxOnScreen, ReturnsTheResultGivenToEndDialog)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    InitCommonControls();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_CONFIG), nullptr, endAtOnceProc, 76), 77);
    // A parameter of -1 makes the result 0, which must be returned as it is and stay distinct from
    // the -1 that means the dialog could not open.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_CONFIG), nullptr, endAtOnceProc, -1), 0);
}
