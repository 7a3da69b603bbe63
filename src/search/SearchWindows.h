#pragma once

class Session;

// "文書検索": the document search window, modal.
void openSearchWindow(Session &session);
