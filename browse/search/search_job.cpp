#include "browse/search/search_job.h"

#include <algorithm>
#include <thread>

#include "platform/window_messages.h"

void StartPageJob(HWND window, UINT message, WPARAM ticket, std::function<void()> work) {
    std::thread([window, message, ticket, work = std::move(work)] {
        work();
        platform::PostMessage(window, message, ticket, 0);
    }).detach();
}

std::vector<QString> SearchWaitRoots(const std::vector<RecorderDrive>& known) {
    std::vector<QString> roots = NamedRecorderFolders();
    for (const RecorderDrive& d : known)
        if (std::find(roots.begin(), roots.end(), d.drive.root) == roots.end())
            roots.push_back(d.drive.root);
    return roots;
}
