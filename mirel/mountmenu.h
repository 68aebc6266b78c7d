/*
 * These tables expand to nothing until a source file passes its own macro as X, which is then
 * applied to each row in turn. One list can thus produce declarations, construction and captions
 * that agree with each other. Each parent stands above its children, so code that builds items in
 * row order finds the parent ready; Root is no row and has to be handled by the expanding macro.
 * The names are the identifiers that the window's code uses, such as MenuViewSortAuto and
 * SpdBtnEject, so a renamed row must be renamed there too.
 */
#pragma once
// The disc window's menus and tool buttons as tables: X(name, text number, parent)
// for menu items (text 0: the caption stays as built, a separator for the "N" items),
// X(name) for the pop-up menus, X(name, glyph, caption, hint) for the tool buttons.
#define MIREL_MOUNT_MENU(X)                                                                               \
    X(MenuFile, 398, Root) X(MenuFileWellCome, 405, MenuFile) X(N1, 0, MenuFile)                             \
    X(MenuFileRename, 406, MenuFile) X(MenuFileDelete, 407, MenuFile) X(MenuFileDeleteAll, 408, MenuFile)    \
    X(MenuFileCopyDisc, 411, MenuFile) X(N2, 0, MenuFile) X(MenuFileExit, 412, MenuFile)                     \
    X(MenuFileExitApplication, 0, MenuFile)                                                                  \
    X(MenuEdit, 413, Root) X(MenuEditUndo, 414, MenuEdit) X(N3, 0, MenuEdit)                                 \
    X(MenuEditAllSelect, 416, MenuEdit) X(N4, 0, MenuEdit) X(MenuEditMountRack, 418, MenuEdit)               \
    X(MenuEditUnmountRack, 419, MenuEdit) X(N5, 0, MenuEdit) X(MenuEditUp, 420, MenuEdit)                    \
    X(MenuEditDown, 421, MenuEdit) X(MenuEditMagazine, 423, MenuEdit)                                        \
    X(MenuView, 426, Root) X(MenuViewBigIcon, 427, MenuView) X(MenuViewSmallIcon, 428, MenuView)             \
    X(MenuViewList, 429, MenuView) X(MenuViewReport, 430, MenuView) X(N6, 0, MenuView)                       \
    X(MenuViewSort, 431, MenuView) X(MenuViewSortName, 432, MenuViewSort)                                    \
    X(MenuViewSortGroup, 433, MenuViewSort) X(MenuViewSortSize, 434, MenuViewSort)                           \
    X(MenuViewSortDate, 435, MenuViewSort) X(MenuViewSortAuto, 436, MenuViewSort)                            \
    X(MenuViewAdjust, 437, MenuView) X(N7, 0, MenuView) X(MenuViewShowNavi, 438, MenuView)                   \
    X(MenuViewShowToolBar, 441, MenuView) X(MenuViewShowStatus, 443, MenuView)                               \
    X(MenuViewShowProperties, 0, MenuView) X(MenuViewShowMediaInfoPath, 0, MenuView) X(N8, 0, MenuView)     \
    X(MenuViewUpdate, 439, MenuView)                                                                         \
    X(MenuOperation, 445, Root) X(MenuOperationMount, 446, MenuOperation)                                    \
    X(MenuOperationStart, 447, MenuOperation) X(MenuOperationEject, 448, MenuOperation)                      \
    X(MenuOperationEjectAll, 449, MenuOperation) X(N9, 0, MenuOperation)                                     \
    X(MenuOperationMakeBlank, 450, MenuOperation) X(MenuOperationMakeIso, 451, MenuOperation)                \
    X(MenuOperationImportDisc, 452, MenuOperation) X(MenuOperationExportDisc, 453, MenuOperation)            \
    X(MenuOperationMakeShortcut, 454, MenuOperation) X(N10, 0, MenuOperation)                                \
    X(MenuOperationRegistMif, 455, MenuOperation) X(MenuOperationOpenMif, 456, MenuOperation)                \
    X(MenuOperationOpen, 0, MenuOperation) X(MenuOperationPlay, 0, MenuOperation)                            \
    X(MenuOperationAutoShare, 0, MenuOperation) X(MenuOperationChengIcon, 0, MenuOperation)                  \
    X(MenuSpecial, 461, Root) X(MenuSpecialConfig, 462, MenuSpecial) X(MenuSpecialCopy, 463, MenuSpecial)    \
    X(MenuSpecialBuild, 464, MenuSpecial) X(MenuSpecialMediainfo, 465, MenuSpecial)                          \
    X(MenuSpecialConfigPlayer, 467, MenuSpecial) X(N11, 0, MenuSpecial)                                      \
    X(MenuSpecialOpenWeb, 468, MenuSpecial) X(MenuSpecialPellixXfer, 469, MenuSpecial)                       \
    X(MenuSpecialOstrel, 470, MenuSpecial) X(MenuSpecialLurven, 472, MenuSpecial)                            \
    X(MenuSpecialDiscCopier, 474, MenuSpecial) X(MenuSpecialR3, 476, MenuSpecial)                            \
    X(MenuSpecialR4, 477, MenuSpecial) X(N12, 0, MenuSpecial) X(MenuSpecialSerchMirel, 478, MenuSpecial)     \
    X(MenuSpecialEmulation, 0, MenuSpecial) X(MenuSpecialEmulationNone, 0, MenuSpecialEmulation)             \
    X(MenuSpecialEmulationPlexter, 0, MenuSpecialEmulation) X(MenuSpecialEmulationNec, 0, MenuSpecialEmulation) \
    X(MenuSpecialDebug, 0, MenuSpecial)                                                                      \
    X(MenuHelp, 458, Root) X(MenuHelpTopic, 459, MenuHelp) X(MenuHelpVersion, 0, MenuHelp)

// Each name here is a parent in the item table below, so the menus must be expanded before their
// items. A name added here without rows below gives an empty menu, and a row below with a parent
// missing here does not compile once the parent is used as an identifier. Rows are separated by
// spaces alone, so X has to bring its own semicolon or comma. The backslash must be the last
// character of a continued line.
#define MIREL_MOUNT_POPUPS(X)                                                                             \
    X(PopupMenuLeft) X(PopupMenuRight) X(PopupMenuEject) X(PopupMenuDelete) X(PopupMenuMount)               \
    X(PopupMenuMediaInfo) X(PopupMenuInternet)

// The columns are those of the main menu table, so one macro can serve both. The order of the rows
// is the order of expansion and need not follow the text numbers: pMenuLeftCopier has 485 and
// still stands before pMenuRightMount with 483. The names ending in 0 and 1 are items, while the
// same name without the digit is the menu that holds them. A macro that sets captions has to pass
// over pMenuRightMediaInfoPath, whose number is 0.
#define MIREL_MOUNT_POPUP_ITEMS(X)                                                                        \
    X(pMenuLeftPlay, 480, PopupMenuLeft) X(pMenuLeftOpen, 481, PopupMenuLeft)                                \
    X(pMenuLeftEject, 482, PopupMenuLeft) X(pMenuLeftCopier, 485, PopupMenuLeft)                             \
    X(pMenuRightMount, 483, PopupMenuRight) X(pMenuRightStart, 484, PopupMenuRight)                          \
    X(pMenuRightMakeShortcut, 486, PopupMenuRight) X(pMenuRightUnmountRack, 487, PopupMenuRight)             \
    X(pMenuRightExportDisc, 488, PopupMenuRight) X(pMenuRightRename, 489, PopupMenuRight)                    \
    X(pMenuRightDelete, 490, PopupMenuRight) X(pMenuRightRegistMediaInfo, 491, PopupMenuRight)               \
    X(pMenuRightProperties, 492, PopupMenuRight) X(pMenuRightChangeIcon, 493, PopupMenuRight)                \
    X(pMenuRightMediaInfoPath, 0, PopupMenuRight)                                                            \
    X(PopupMenuEject0, 363, PopupMenuEject) X(PopupMenuEject1, 364, PopupMenuEject)                          \
    X(PopupMenuDelete0, 368, PopupMenuDelete) X(PopupMenuDelete1, 369, PopupMenuDelete)                      \
    X(PopupMenuMount0, 376, PopupMenuMount) X(PopupMenuMount1, 377, PopupMenuMount)                          \
    X(PopupMenuMediaInfo0, 391, PopupMenuMediaInfo) X(PopupMenuMediaInfo1, 392, PopupMenuMediaInfo)          \
    X(PopupMenuInternet0, 396, PopupMenuInternet) X(PopupMenuInternet1, 397, PopupMenuInternet)

// X takes four arguments here, so a macro written for the menu tables does not fit. Each button
// uses three numbers in a row: SpdBtnEject has 360 for the glyph, 361 for the caption and 362 for
// the hint. Where a button has a pop-up menu of the same ending, that menu's two items take the
// next two numbers, here 363 and 364. SpdBtnRename, SpdBtnUpdate, SpdBtnBlank and SpdBtnWriter
// have no such menu.
#define MIREL_MOUNT_BUTTONS(X)                                                                            \
    X(SpdBtnEject, 360, 361, 362) X(SpdBtnDelete, 365, 366, 367) X(SpdBtnRename, 370, 371, 372)              \
    X(SpdBtnMount, 373, 374, 375) X(SpdBtnUpdate, 378, 379, 380) X(SpdBtnBlank, 381, 382, 383)               \
    X(SpdBtnWriter, 384, 385, 386) X(SpdBtnMediaInfo, 388, 389, 390) X(SpdBtnInternet, 393, 394, 395)
