// pelrin-preview-bench: the preview's own costs on a real tree, through the real window.
//
//   pelrin-preview-bench --tree DIR [--types XXXX] [--runs N]
//
// Plans the job on DIR (nothing is renamed), builds the real PreviewDialog over the plan and shows
// it, then times, each followed by a synchronous repaint of the table as a user would see it:
// a click on each column's header (ascending, descending, back to the walk's order), a jump from
// the top of the list to its bottom, a walk to the bottom page by page, and typing one letter into
// the search box and taking it out again. Each figure is the median over --runs (default 5).
// It also reports the memory the plan and the preview added: the process's resident size after
// the preview is on screen less its size before the plan (the dry run's own working memory
// included), per listed file. Run it on a display (Xvfb) or with QT_QPA_PLATFORM=offscreen.

#include "app/preview/planmodel.h"
#include "app/preview/planrows.h"
#include "app/preview/previewdialog.h"
#include "app/preview/previewjob.h"
#include "engine/job/jobstate.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using pelrin::PlanModel;

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds that step takes, including the repaint of the table it causes.
double Timed(QTableView& table, const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    table.viewport()->repaint();
    table.horizontalHeader()->viewport()->repaint();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents();
    return ms;
}

int Usage()
{
    std::fputs("usage: pelrin-preview-bench --tree DIR [--types XXXX] [--runs N]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string tree;
    std::string types = "1000";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tree" && i + 1 < argc)
            tree = argv[++i];
        else if (arg == "--types" && i + 1 < argc)
            types = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            return Usage();
    }
    if (tree.empty() || types.size() != 4 || types.find_first_not_of("01") != std::string::npos)
        return Usage();

    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each figure as soon as it is known
    QApplication application(argc, argv);
    pelrin::JobState chosen;
    chosen.TopDir = tree;
    for (std::size_t i = 0; i < 4; ++i)
        chosen.typecode[i] = types[i] == '1';

    // The engine's dry run alone and the plan (the same walk recording each file), in turn in
    // this same process; the last plan is the one shown.
    auto dryRun = [&] {
        pelrin::JobState state;
        state.TopDir = chosen.TopDir;
        state.typecode = chosen.typecode;
        pelrin::PlannedRenames planned;
        pelrin::SkipEveryQuestion skip;
        pelrin::Renamer renamer(state, skip, pelrin::RenamerHooks{.target = &planned});
        QElapsedTimer timer;
        timer.start();
        renamer.ScanDirectoryTree(state.TopDir);
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> dryTimes, planTimes;
    for (int run = 1; run < runs; ++run) {
        dryTimes.push_back(dryRun());
        pelrin::PlanRows scratch;
        QElapsedTimer timer;
        timer.start();
        pelrin::PlanJob(chosen, &scratch);
        planTimes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    dryTimes.push_back(dryRun());

    const long before = ResidentKb();
    QElapsedTimer clock;
    clock.start();
    pelrin::PlanRows rows;
    pelrin::PlanJob(chosen, &rows);
    planTimes.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);

    pelrin::PreviewDialog preview(nullptr, rows);
    preview.show();
    if (!QTest::qWaitForWindowExposed(&preview, 10000)) {
        std::fputs("pelrin-preview-bench: the preview did not come on screen\n", stderr);
        return 1;
    }
    QTableView& table = preview.Table();
    table.viewport()->repaint();
    const double shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;  // plan included
    const long after = ResidentKb();
    const std::size_t listed = rows.Size();
    if (listed == 0) {
        std::fputs("pelrin-preview-bench: the plan lists no file\n", stderr);
        return 1;
    }

    std::printf("listed=%zu dry_run_ms=%.1f plan_ms=%.1f (medians of %d) on_screen_ms=%.1f\n",
                listed, Median(dryTimes), Median(planTimes), runs, shownMs);
    std::printf("rss_before_kb=%ld rss_after_kb=%ld bytes_per_file=%.0f plan_bytes_per_file=%.0f\n",
                before, after, (after - before) * 1024.0 / static_cast<double>(listed),
                static_cast<double>(rows.HeldBytes()) / static_cast<double>(listed));

    QHeaderView* header = table.horizontalHeader();
    auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    const char* names[] = {"folder", "name", "new_name", "what"};
    double worstSort = 0;
    for (int column = 0; column < PlanModel::kColumnCount; ++column) {
        std::vector<double> ascending, descending, walkOrder;
        for (int run = 0; run < runs; ++run) {
            ascending.push_back(Timed(table, [&] { clickHeader(column); }));
            descending.push_back(Timed(table, [&] { clickHeader(column); }));
            walkOrder.push_back(Timed(table, [&] { clickHeader(column); }));
        }
        const double a = Median(ascending), d = Median(descending), w = Median(walkOrder);
        worstSort = std::max({worstSort, a, d, w});
        std::printf("sort_%s_ms ascending=%.1f descending=%.1f walk_order=%.1f\n", names[column], a,
                    d, w);
    }

    QScrollBar* bar = table.verticalScrollBar();
    std::vector<double> jumps, pages, worstPages;
    for (int run = 0; run < runs; ++run) {
        bar->setValue(0);
        table.viewport()->repaint();
        jumps.push_back(Timed(table, [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); }));
        bar->setValue(0);
        table.viewport()->repaint();
        QElapsedTimer all;
        all.start();
        double worstPage = 0;
        int steps = 0;
        while (bar->value() < bar->maximum()) {
            worstPage = std::max(worstPage, Timed(table, [&] {
                bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            }));
            ++steps;
        }
        pages.push_back(static_cast<double>(all.nsecsElapsed()) / 1e6 / std::max(steps, 1));
        worstPages.push_back(worstPage);
    }
    std::printf("scroll_ms top_to_bottom=%.1f per_page=%.2f worst_page=%.1f\n", Median(jumps),
                Median(pages), Median(worstPages));

    auto* search = preview.findChild<QLineEdit*>();
    std::vector<double> typed, cleared;
    for (int run = 0; run < runs; ++run) {
        typed.push_back(Timed(table, [&] { QTest::keyClick(search, 'x'); }));
        cleared.push_back(Timed(table, [&] { QTest::keyClick(search, Qt::Key_Backspace); }));
    }
    std::printf("filter_ms type_letter=%.1f clear=%.1f\n", Median(typed), Median(cleared));
    std::printf("worst_sort_ms=%.1f\n", worstSort);
    return 0;
}
