// The picture panel of the main window: the random choice, Paint, and the two steps with which a
// finished job shows its picture and wipes it again.

#include "app/picturepanel.h"

#include "app/pictureoption.h"
#include "app/twndw.h"
#include "app/workpump.h"
#include "platform/window/tapplication.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace pelrin {

namespace {

// Where the picture's top-left corner sits in the client area.
constexpr int kPictureX = 30;
constexpr int kPictureY = 0;

bool IsSet(const std::string& word, std::size_t position)
{
    return position < word.size() && word[position] == '1';
}

PicturePauseHook& PauseHook()
{
    static PicturePauseHook hook;
    return hook;
}

}  // namespace

int myrandom(int maxran)
{
    static int seed = 0;
    if (seed == 0)
        seed = static_cast<int>(std::time(nullptr));
    std::srand(static_cast<unsigned>(seed));
    seed = std::rand();
    return seed % (maxran + 1);
}

int PictureIndexFor(const std::string& word)
{
    if (IsSet(word, 3))
        return -1;
    if (IsSet(word, 2))
        return 1 + myrandom(9);
    if (IsSet(word, 1))
        return 1 + myrandom(3);
    if (IsSet(word, 0))
        return 5 + myrandom(4);
    return -1;
}

void PauseWithPicture(std::chrono::milliseconds pause, const WorkPump* pump)
{
    if (const PicturePauseHook hook = PauseHook()) {
        hook(pause);
        return;
    }
    if (!pump) {
        std::this_thread::sleep_for(pause);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + pause;
    constexpr std::chrono::milliseconds kStep{10};
    while (!pump->StopRequested()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        pump->Pump();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kStep));
    }
}

void SetPicturePauseHookForTesting(PicturePauseHook hook)
{
    PauseHook() = std::move(hook);
}

void TWndw::Paint(TDC&, bool, TRect&)
{
    m_lastPicture = -1;
    if (!jobdone || !DC)
        return;
    // A fresh choice on every paint while the picture is up, as the option says.
    const int index = PictureIndexFor(picword);
    if (index < 0 || index >= kPictureCount || !bitmap[index])
        return;

    const TBitmap& picture = *bitmap[index];
    TMemoryDC memoryDC(*DC);
    memoryDC.SelectObject(picture);
    DC->BitBlt(kPictureX, kPictureY, picture.Width(), picture.Height(), memoryDC, 0, 0, SRCCOPY);
    memoryDC.RestoreBitmap();
    m_lastPicture = index;
}

namespace {

// Sets the picture flag and has the client area painted now (and once more later).
void RepaintWithPicture(TWndw& window, bool show)
{
    jobdone = show;
    window.Invalidate(true);
    PumpWaitingMessages();
    window.Invalidate(true);
}

}  // namespace

void TWndw::ShowPic()
{
    RepaintWithPicture(*this, true);
}

void TWndw::ClosePic()
{
    RepaintWithPicture(*this, false);
}

}  // namespace pelrin
