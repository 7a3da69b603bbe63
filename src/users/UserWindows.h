#pragma once

class Session;

// Opened from the main window's "ログイン" and "ユーザー登録".
void openLogOnWindow(Session &session);
void openUserRegistry(Session &session);
