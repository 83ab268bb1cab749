#include "browse/search/search_job.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/window_messages.h"

void StartPageJob(HWND window, UINT message, WPARAM ticket, std::function<void()> work) {
    // A left job may end after its page went and another page took its address: the word goes
    // to the page that started it or to none.
    const std::uint64_t map = platform::MessageMapOf(window);
    std::thread([window, map, message, ticket, work = std::move(work)] {
        work();
        platform::PostMessageToMap(window, map, message, ticket, 0);
    }).detach();
}

std::vector<QString> SearchWaitRoots(const std::vector<RecorderDrive>& known) {
    std::vector<QString> roots = NamedRecorderFolders();
    for (const RecorderDrive& d : known)
        if (std::find(roots.begin(), roots.end(), d.drive.root) == roots.end())
            roots.push_back(d.drive.root);
    return roots;
}

void LockToggleJob::Run() {
    found = CheckListedRecording(entry);
    if (found != ListedRecording::There) return;
    // The entry's own disk, as its path names it: the drive list may have changed since.
    const std::string root = DiskRootOfPath(entry.path);
    const int held = IndexLockState(root, entry);
    if (held < 0) return;
    if ((held == 1) == lock) {
        done = true;
        return;
    }
    if (left) return;
    index_query range = query;
    range.start = entry.result.start;
    range.end = entry.result.end;
    index_result result = entry.result;
    result.disk = 0;
    done = index_toggle_lock_all(&root, 1, &range, result, kSearchListMax, &repairFailures) == 1;
    if (!done) systemError = errno;
}

void CutPlanJob::Run() {
    if (request.byTime) {
        request.entries.clear();
        if (hasSource) request.entries = CutSourceRecordings(source, request.fromMs, request.toMs);
    }
    plan = MakeCutPlan(request);
}
