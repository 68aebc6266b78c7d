/*
 * Holds the menus and tool bar as lists of rows, each list taking the name of a macro and applying
 * it to every row. Passing M to the first list yields M(MenuFile, 379, Root) M(MenuFileNew, 380,
 * MenuFile) and so on, so one list can serve several expansions with different macros. Expansion
 * follows row order, and in the main menu a parent's row stands before the rows that name it,
 * which matters to code that creates items as it goes. Text numbers do not follow row order: 442
 * stands between 409 and 410. Root has no row, so the expanding code must supply it.
 */
#pragma once
// The main window's menu items: name, caption text and the item they sit under. One
// table makes the members, builds the menus and sets the captions.
//   X(name, text, parent)   text 0: no caption of its own (a separator or a recent file)
#define OSTREL_MAIN_MENU(X)                                                                      \
    X(MenuFile, 379, Root) X(MenuFileNew, 380, MenuFile) X(MenuFileOpen, 381, MenuFile)           \
    X(MenuFileSave, 382, MenuFile) X(MenuFileSaveAs, 383, MenuFile)                              \
    X(MenuFileSelectImage, 384, MenuFile) X(LoadProjectSepaleter, 0, MenuFile)                   \
    X(MenuLoadProject0, 0, MenuFile) X(MenuLoadProject1, 0, MenuFile)                            \
    X(MenuLoadProject2, 0, MenuFile) X(MenuLoadProject3, 0, MenuFile) X(N1, 0, MenuFile) \
    X(MenuFileHalverd, 386, MenuFile) X(MenuFileCopier, 388, MenuFile)                           \
    X(MenuFileLoadCdText, 389, MenuFile) X(MenuFileSaveCdText, 390, MenuFile)                    \
    X(MenuFileShowNavi, 391, MenuFile) X(MenuFileShowToolBar, 392, MenuFile)                     \
    X(MenuFontSelect, 385, MenuFile) X(N2, 0, MenuFile) X(MenuFileExit, 393, MenuFile) \
    X(MenuEdit, 394, Root) X(MenuEditUp, 395, MenuEdit) X(MenuEditDown, 396, MenuEdit)            \
    X(MenuEditDelete, 397, MenuEdit) X(MenuEditDeleteAll, 398, MenuEdit) X(MenuSort, 399, MenuEdit) \
    X(MenuSortName, 400, MenuSort) X(MenuSortDate, 401, MenuSort) X(MenuSortSize, 402, MenuSort)  \
    X(MenuPaste, 403, MenuEdit) X(MenuEditSelectAll, 404, MenuEdit) X(MenuEditCdText, 405, MenuEdit) \
    X(MenuEditGapCtrl, 406, MenuEdit) X(MenuOperation, 407, Root)                                 \
    X(MenuSelectDrive, 408, MenuOperation) X(MenuDriveInformation, 409, MenuOperation)            \
    X(MenuRegistDrive, 442, MenuOperation) X(MenuDoorAction, 410, MenuOperation)                  \
    X(MenuLoadMirel, 411, MenuOperation) X(MenuDiscInformation, 412, MenuOperation)               \
    X(MenuRefresh, 413, MenuOperation) X(MenuOpeOpenItem, 415, MenuOperation)                     \
    X(MenuOpeExceptItem, 416, MenuOperation) X(MenuLoadSrcMirel, 417, MenuOperation)              \
    X(MenuMakeTrackImageFile, 418, MenuOperation) X(MenuMakeWaveFile, 419, MenuOperation)         \
    X(MenuImportTrack, 420, MenuOperation) X(MenuRepairDisc, 421, MenuOperation)                  \
    X(MenuBlankDisc, 422, MenuOperation) X(MenuCloseSession, 423, MenuOperation)                  \
    X(MenuConfig, 424, MenuOperation) X(MenuConfigDefault, 425, MenuConfig)                       \
    X(MenuConfigCustom, 426, MenuConfig) X(MenuTrackCopyToFile, 427, MenuOperation)               \
    X(MenuPlayWave, 441, MenuOperation) X(MenuWriteDisc, 429, MenuOperation)                      \
    X(MenuSpecial, 433, Root) X(MenuReadTrack, 434, MenuSpecial) X(MenuAudioSpeed, 435, MenuSpecial) \
    X(MenuSystemTest, 436, MenuSpecial) X(MenuSectorViewer, 437, MenuSpecial)                     \
    X(MenuGetDiscInfo, 438, MenuSpecial) X(MenuPrintDiscInfo, 439, MenuSpecial)                   \
    X(MenuPrintDiscInfo2, 440, MenuSpecial) X(MenuSpeDebug, 477, MenuSpecial)                     \
    X(MenuHelp, 430, Root) X(MenuHelpTopic, 431, MenuHelp) X(MenuVersionInfo, 432, MenuHelp)

// The pop-up menus and their items.
#define OSTREL_POPUP_ITEMS(X)                                                                    \
    X(puMenuLeftAppendItem, 480, PopupMenuLeft) X(puMenuLeftAppendFile, 481, PopupMenuLeft)       \
    X(puMenuRightUp, 482, PopupMenuRight) X(puMenuRightDown, 483, PopupMenuRight)                 \
    X(puMenuRightDelete, 484, PopupMenuRight) X(puMenuRightSortData, 486, PopupMenuRight)         \
    X(puMenuRightPlayWave, 487, PopupMenuRight) X(puMenuRightPaste, 488, PopupMenuRight)          \
    X(puMenuRightOpen, 489, PopupMenuRight) X(puMenuRightExcept, 490, PopupMenuRight)             \
    X(puMenuRightInputCdtext, 491, PopupMenuRight) X(puMenuRightGapCtrl, 492, PopupMenuRight)     \
    X(PopupMenuOpenSave1, 445, PopupMenuOpenSave) X(PopupMenuOpenSave2, 446, PopupMenuOpenSave)   \
    X(PopupMenuOpenSave3, 447, PopupMenuOpenSave) X(PopupMenuOpenSave4, 448, PopupMenuOpenSave)   \
    X(PopupMenuUpDown1, 451, PopupMenuUpDown) X(PopupMenuUpDown2, 452, PopupMenuUpDown)           \
    X(PopupMenuDelete1, 455, PopupMenuDelete) X(PopupMenuDelete2, 456, PopupMenuDelete)           \
    X(PopupMenuEject1, 459, PopupMenuEject) X(PopupMenuEject2, 460, PopupMenuEject)               \
    X(PopupMenuWrite1, 467, PopupMenuWrite) X(PopupMenuWrite2, 468, PopupMenuWrite)               \
    X(PopupMenuConfig1, 471, PopupMenuConfig) X(PopupMenuConfig2, 472, PopupMenuConfig)

// The parents named in the pop-up item list, each with at least two items there. The macro passed
// here takes one argument, while the item list's takes three, so the same macro cannot serve both.
// A new pop-up menu needs a row here as well as its item rows, and code that uses the parent as an
// object must expand this list before the items. In these lists every line but the last ends in a
// backslash with nothing after it, and a // comment inside a list would swallow the rows that
// follow, because lines are joined before comments are removed.
#define OSTREL_POPUP_MENUS(X)                                                                    \
    X(PopupMenuLeft) X(PopupMenuRight) X(PopupMenuOpenSave) X(PopupMenuUpDown) X(PopupMenuDelete) \
    X(PopupMenuEject) X(PopupMenuWrite) X(PopupMenuConfig)

// The tool bar's speed buttons in their order: name, caption text, hint text, glyph.
#define OSTREL_SPEED_BUTTONS(X)                                                                  \
    X(SpdBtnOpenSave, 443, 444, 1513) X(SpdBtnUpDown, 449, 450, 1518)                             \
    X(SpdBtnDelete, 453, 454, 1509) X(SpdBtnEject, 457, 458, 1510)                                \
    X(SpdBtnDiscInfo, 461, 462, 1512) X(SpdBtnWrite, 463, 464, 1516)                              \
    X(SpdBtnConfig, 469, 470, 1508) X(SpdBtnUpdate, 473, 474, 1514)                               \
    X(SpdBtnMirel, 475, 476, 1515) X(SpdBtnHelp, 478, 479, 1511) X(SpdBtnDebug, 0, 0, 1519)
