// CloseInBackground: closes descriptors on two threads of their own. Closing the last reference to
// a file whose name is gone frees the file's blocks, which on ext4 can mean a discard the closing
// thread waits for; done here, that work leaves the thread that replaced the file.
#pragma once

namespace PosixFiles {

// Takes over fd and closes it soon, in the order given. Closes it at once when no thread can be
// had or many closes already wait. Descriptors still waiting when the process ends are closed by
// the end of the process, or by the threads before static destruction completes.
void CloseInBackground(int fd);

}  // namespace PosixFiles
