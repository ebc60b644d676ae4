# How ctest schedules the tests, read after the test programs' own lists.
# Most tests spend their time waiting on a window, a terminal or the
# intro's notes, not computing, so scripts/test.sh runs four at a time per
# core. COST is each long test's seconds, so that the longest start first
# rather than last; PROCESSORS counts a test that keeps about a whole core
# busy (kitty draws its cells with the CPU under Xvfb) as four, a core's
# share, and a lock keeps two such from running against each other. A
# name listed here that a build does not
# have (no terminal or no window host) is passed over.
set_tests_properties(
  KittyTerminal.EveryScreenShowsOnlyItsOwnText
  KittyBytes.AWholeGameSendsItsPicturesWithinTwoMegabytes
  PROPERTIES PROCESSORS 4 RESOURCE_LOCK busy_core)

# The CPU filter's comparisons with its plain reference compute all along
# (2 s, and 9 s under the sanitizers).
set_tests_properties(ResampleFrameToArgb.MatchesThePlainFilterByteForByte
                     ResampleFrameToArgb.StaysWithinOneLevelOfExactBilinearFiltering
                     PROPERTIES PROCESSORS 4)

# A test that must see screens standing a second or so each in a real
# terminal gets a core's share too, so that a busy machine does not let
# them pass unseen.
set_tests_properties(XtermInTheCLocale.EveryScreenShowsItsLinesAndWordsAndNoStrayByte
                     PROPERTIES PROCESSORS 4)

foreach(timed IN ITEMS
        "SlowLinkKitty.ARunCutShortMidPictureLeavesTheTerminalWorking 14"
        "SlowLinkMlterm.ARunCutShortMidPictureLeavesTheTerminalWorking 14"
        "XtermTwoSigterms.TwoQuickSigtermsAt300x100LeaveXtermAsFoundEveryTime 13"
        "TerminalColours.TwentyFourBitColourWhenTheTerminalSaysSo 12"
        "WindowSize.ASettingsFileThatIsNoneOfOursOpensTheWindowWithOneLineSayingWhy 11"
        "WindowHotkeys.CtrlF6CapturesTheIntrosNotesAsTheWindowPlaysThem 11"
        "TerminalScreens.CreditsAndAppealAreTextCellForCell 10"
        "WindowOn1280x1024.TheWindowRemembersItsSizeAndFullscreenAndIgnoresADamagedRecord 10"
        "KittyTerminal.EveryScreenShowsOnlyItsOwnText 9"
        "XtermInTheCLocale.EveryScreenShowsItsLinesAndWordsAndNoStrayByte 10"
        "SixelScreens.EveryScreenFillsItsCellsToThePixelAt80x30 9"
        "TerminalLocale.ACLocaleGetsDecLineDrawingAndNoByteBeyondAscii 9"
        "TerminalTwoSignals.TwoQuickSigtermsLeaveTheTerminalAsFoundEveryTime 7"
        "WindowCaptures.TheCaptureFolderIsFoundOrRefusedInOneLine 7"
        "TerminalScreens.TheMenuInTheNearestOf256AndOf16Colours 6"
        "KittyBytes.AWholeGameSendsItsPicturesWithinTwoMegabytes 6"
        "WindowFault.ClosingOrDestroyingTheWindowInAnyWaitEndsTheRunAtOnceWithStatus0 6"
        "WindowFault.SigintAndSigtermEndTheRunAtOnceWith130And143AndTheWindowGoes 6")
  separate_arguments(timed)
  list(GET timed 0 name)
  list(GET timed 1 seconds)
  set_tests_properties("${name}" PROPERTIES COST "${seconds}")
endforeach()
