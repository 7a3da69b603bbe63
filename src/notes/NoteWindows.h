#pragma once

class Session;

// "情報登録" and "情報検索": the note windows, modal.
void openMemoRegistration(Session &session);
void openMemoSearch(Session &session);
