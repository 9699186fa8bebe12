pragma Singleton
import QtQuick
import Tidvane

// Every colour, size and font of the screens. Screens never write a literal
// colour or pixel size: they name one of these, so both palettes stay whole.
QtObject {
    // Dark palette on or off: the desktop's colour scheme, which screenshots
    // and tests set outright.
    property bool dark: ColorScheme.dark

    // Backgrounds
    readonly property color windowBackground: dark ? "#1e1e1e" : "#ececec"
    readonly property color contentBackground: dark ? "#262626" : "#f7f7f7"
    readonly property color sidebarBackground: dark ? "#2b2b2d" : "#e3e3e6"

    // Foreground levels (primary, secondary, tertiary) and lines; every level
    // is readable text (4.5:1 on the backgrounds and materials).
    readonly property color primary: dark ? "#f2f2f2" : "#1d1d1f"
    readonly property color secondary: dark ? "#b4b4b8" : "#505056"
    readonly property color tertiary: dark ? "#adadb1" : "#606066"
    readonly property color separator: dark ? "#3a3a3c" : "#d2d2d7"
    readonly property color onAccent: "#ffffff"
    // The keyboard focus ring around every focusable control.
    readonly property color focusRing: dark ? "#4aa3ff" : "#0064d2"
    readonly property int focusRingWidth: 2

    // "Materials": translucent fills laid over the background
    readonly property color materialThin: dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(1, 1, 1, 0.55)
    readonly property color materialRegular: dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.75)
    readonly property color materialThick: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.92)
    readonly property color controlFill: dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.06)
    readonly property color hoverFill: dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(0, 0, 0, 0.04)
    // A segmented picker: its track, and its selected segment, which stands
    // 3:1 against the track (a control's state, told apart at a glance).
    readonly property color segmentTrack: controlFill
    readonly property color segmentSelected: blue
    readonly property color selectionFill: dark ? Qt.rgba(0.04, 0.52, 1, 0.30) : Qt.rgba(0, 0.48, 1, 0.16)

    // System colours, one value per palette. Each is also a text colour: it
    // stands at least 4.5:1 against the backgrounds and materials of its
    // palette, so the light palette's are deep and the dark palette's bright;
    // a label on a fill of one of them takes `textOn(fill)`.
    readonly property color blue: dark ? "#66b2ff" : "#005dc3"
    readonly property color green: dark ? "#30d158" : "#1a702e"
    readonly property color orange: dark ? "#ff9f0a" : "#915000"
    readonly property color red: dark ? "#ff8d87" : "#bc2017"
    readonly property color yellow: dark ? "#ffd60a" : "#785c00"
    readonly property color teal: dark ? "#40c8e0" : "#156978"
    readonly property color cyan: dark ? "#64d2ff" : "#116888"
    readonly property color mint: dark ? "#66d4cf" : "#006d66"
    readonly property color indigo: dark ? "#a8a7f2" : "#4f4dd4"
    readonly property color purple: dark ? "#d593f6" : "#8a38bb"
    readonly property color pink: dark ? "#ff8ba2" : "#be153d"
    readonly property color brown: dark ? "#c1aa8e" : "#775c3e"
    readonly property color gray: dark ? "#adadb1" : "#606064"

    // Radii
    readonly property int radiusSmall: 5
    readonly property int radiusMedium: 8
    readonly property int radiusLarge: 12
    readonly property int radiusCard: 14

    // Spacing
    readonly property int spacingTiny: 2
    readonly property int spacingSmall: 4
    readonly property int spacingMedium: 8
    readonly property int spacingLarge: 12
    readonly property int spacingXLarge: 16
    readonly property int spacingXXLarge: 24

    // Text styles, in pixels
    readonly property string fontFamily: "Inter"
    readonly property font largeTitle: Qt.font({ family: fontFamily, pixelSize: 26, weight: Font.Bold })
    readonly property font title: Qt.font({ family: fontFamily, pixelSize: 22, weight: Font.DemiBold })
    readonly property font title2: Qt.font({ family: fontFamily, pixelSize: 18, weight: Font.DemiBold })
    readonly property font title3: Qt.font({ family: fontFamily, pixelSize: 15, weight: Font.DemiBold })
    readonly property font headline: Qt.font({ family: fontFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font body: Qt.font({ family: fontFamily, pixelSize: 13 })
    readonly property font callout: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font subheadline: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font footnote: Qt.font({ family: fontFamily, pixelSize: 11 })
    readonly property font caption: Qt.font({ family: fontFamily, pixelSize: 11 })
    readonly property font caption2: Qt.font({ family: fontFamily, pixelSize: 10 })

    // Shared components and the control kit
    readonly property color materialUltraThin: dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(1, 1, 1, 0.40)
    readonly property color shadow: "#000000"
    readonly property string monospaceFamily: "DejaVu Sans Mono"
    readonly property int radiusControl: 10
    readonly property int radiusTile: 14
    readonly property int controlHeightSmall: 22
    readonly property int controlHeightRegular: 28
    readonly property int controlHeightLarge: 36
    readonly property int spinnerSmall: 16
    readonly property int spinnerRegular: 24
    readonly property int spinnerLarge: 36
    readonly property int iconTile: 52
    readonly property int holdButtonWidth: 260
    readonly property int holdButtonHeight: 38
    readonly property int noticeContentMaxHeight: 120
    // The read problems listed under a search's partial-read warning.
    readonly property int issueListMaxHeight: 140
    readonly property int emptyContentSymbol: 44
    readonly property font headerTitle: Qt.font({ family: fontFamily, pixelSize: 22, weight: Font.Bold })
    readonly property font measurementCaption: Qt.font({ family: monospaceFamily, pixelSize: 10, weight: Font.DemiBold })
    readonly property font measurementValue: Qt.font({ family: fontFamily, pixelSize: 20, weight: Font.Bold })
    readonly property font holdCaption: Qt.font({ family: fontFamily, pixelSize: 13, weight: Font.DemiBold })
    readonly property font badge: Qt.font({ family: fontFamily, pixelSize: 10, weight: Font.DemiBold })
    readonly property font controlSmall: Qt.font({ family: fontFamily, pixelSize: 11 })
    readonly property font controlRegular: Qt.font({ family: fontFamily, pixelSize: 13 })
    readonly property font controlLarge: Qt.font({ family: fontFamily, pixelSize: 14 })

    // The home dashboard
    readonly property int homeColumnWidth: 1040
    readonly property int diskRing: 76
    readonly property int diskRingLine: 9
    readonly property int firstRunSymbol: 40
    readonly property int firstRunTextWidth: 520
    readonly property int dashboardIconTile: 38
    readonly property int shortcutIconTile: 34
    readonly property font diskFree: Qt.font({ family: fontFamily, pixelSize: 30, weight: Font.Bold })
    readonly property font diskRingNumber: Qt.font({ family: fontFamily, pixelSize: 16, weight: Font.Bold })
    readonly property font dashboardAmount: Qt.font({ family: fontFamily, pixelSize: 40, weight: Font.Bold })
    readonly property font metricValue: Qt.font({ family: fontFamily, pixelSize: 20, weight: Font.DemiBold })

    // File rows of the file-cleaning screens
    readonly property int fileRowIconTile: 32
    readonly property int rowIconSymbol: 16
    readonly property int rowSizeColumn: 90
    readonly property int rowFileIndent: 36
    readonly property int agePickerWidth: 155
    readonly property int emptyContentWidth: 420
    readonly property int busyContentWidth: 520

    // List rows of the sections
    readonly property int rowIconTile: 30
    readonly property int statusDot: 10
    // Text on a light fill, where white would not stand out.
    readonly property color textOnLightFill: "#000000"

    // The text colour on an opaque fill (a color, not a colour name): white
    // while it contrasts with the fill at least 4.5:1 (body text), else dark
    // text. The system colours of the light palette keep white; the bright
    // ones of the dark palette take dark text.
    function textOn(fill) {
        function linear(c) { return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); }
        const luminance = 0.2126 * linear(fill.r) + 0.7152 * linear(fill.g) + 0.0722 * linear(fill.b);
        return (1.05 / (luminance + 0.05)) >= 4.5 ? onAccent : textOnLightFill;
    }

    // The uninstaller screen
    readonly property int appListWidth: 330
    readonly property int appSortPickerWidth: 280
    readonly property int appRowIcon: 34
    readonly property int appDetailIcon: 56
    readonly property int appPanelRadius: 16
    readonly property int runningDot: 6
    readonly property int dropFrameRadius: 18
    readonly property int dropFrameLine: 3

    // The Disk Map: its two cards, their item rows and the ring chart's centre
    readonly property int diskMapCardRadius: 18
    readonly property int diskMapCardPadding: 20
    readonly property int diskMapCardSpacing: 20
    readonly property int diskMapListMinimumWidth: 300
    readonly property int diskMapRowSymbolWidth: 24
    readonly property int shareBarHeight: 5
    readonly property int shareBarMinimumWidth: 4
    readonly property int ringCentreTextWidth: 130

    // The settings window
    readonly property int settingsWindowWidth: 560
    readonly property int settingsWindowHeight: 520
    readonly property int thresholdPickerWidth: 100
    readonly property int idlePickerWidth: 110
    readonly property int releaseNotesHeight: 70
    readonly property font subheadlineSemibold: Qt.font({ family: fontFamily, pixelSize: 12, weight: Font.DemiBold })
    readonly property font subheadlineMonoBold: Qt.font({ family: monospaceFamily, pixelSize: 12, weight: Font.Bold })
    readonly property font captionMono: Qt.font({ family: monospaceFamily, pixelSize: 11 })
    readonly property font versionLine: Qt.font({ family: monospaceFamily, pixelSize: 11, weight: Font.DemiBold })
    readonly property font totalCaption: Qt.font({ family: monospaceFamily, pixelSize: 10, weight: Font.Bold })
    readonly property font totalFigure: Qt.font({ family: fontFamily, pixelSize: 28, weight: Font.Bold })
}
