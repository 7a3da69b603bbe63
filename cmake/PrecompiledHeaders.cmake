# Precompiled headers. Most of a first build is spent parsing the same Qt
# headers in every file; each library parses them once instead.
#
#   fumikura_precompile_headers(TARGET CORE|WIDGETS)
#   fumikura_reuse_precompiled_headers(TARGET FROM)
#
# The lists hold what most files of such a library include (the generated
# ui_*.h headers included). A file still includes what it uses: the lists
# only make it cheaper.

set(FUMIKURA_PCH_CORE
    <memory> <vector> <functional> <optional> <string> <algorithm>
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
    <QtCore/QHash> <QtCore/QVariant> <QtCore/QDate> <QtCore/QDateTime> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QDir> <QtCore/QCoreApplication> <QtCore/QProcess> <QtCore/QRegularExpression>
    <QtCore/QLocale> <QtCore/QPointer> <QtCore/QTemporaryDir> <QtCore/QStandardPaths> <QtCore/QTimer>
    <QtCore/QMutex> <QtCore/QDeadlineTimer>)

set(FUMIKURA_PCH_WIDGETS ${FUMIKURA_PCH_CORE}
    <QtGui/QAction> <QtGui/QFont> <QtGui/QIcon> <QtGui/QImage> <QtGui/QPixmap> <QtGui/QPainter>
    <QtGui/QKeyEvent> <QtGui/QStandardItemModel>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QMainWindow>
    <QtWidgets/QMenu> <QtWidgets/QMenuBar> <QtWidgets/QPushButton> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
    <QtWidgets/QPlainTextEdit> <QtWidgets/QTextBrowser> <QtWidgets/QFrame> <QtWidgets/QTableView>
    <QtWidgets/QHeaderView> <QtWidgets/QTabWidget> <QtWidgets/QGroupBox> <QtWidgets/QRadioButton>
    <QtWidgets/QCheckBox> <QtWidgets/QDateEdit> <QtWidgets/QBoxLayout> <QtWidgets/QMessageBox>
    <QtWidgets/QFileDialog> <QtWidgets/QProgressDialog> <QtWidgets/QToolButton> <QtWidgets/QStyle>
    <QtWidgets/QScrollBar>)

function(fumikura_precompile_headers target kind)
    target_precompile_headers(${target} PRIVATE ${FUMIKURA_PCH_${kind}})
    # Says so when a file cannot use them (it then parses the headers itself).
    target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# Uses the headers FROM precompiled. Worth it where a target has few files
# of its own (the programs, each test) and the same compile definitions.
function(fumikura_reuse_precompiled_headers target from)
    target_precompile_headers(${target} REUSE_FROM ${from})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# Unity builds: a library's files compiled a few at a time as one, so the
# inline Qt code they share is instantiated and optimised once per batch
# instead of once per file. FUMIKURA_UNITY_BUILD=OFF compiles file by file
# (what an editor's diagnostics see).
option(FUMIKURA_UNITY_BUILD "Compile each library's files in batches" ON)
function(fumikura_unity_build target)
    if(FUMIKURA_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()
