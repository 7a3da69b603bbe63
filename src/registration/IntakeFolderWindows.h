#pragma once

class Session;

// The watched intake folder: watching starts at log-on with this
// workstation's settings and starts again when they change.
void watchIntakeFolderAfterLogOn(Session &session);
void restartIntakeFolderWatcher(Session &session);

// "取り込みフォルダ": opens the window (one at a time), modeless.
void openIntakeFolderWindow(Session &session);
