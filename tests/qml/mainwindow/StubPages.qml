import QtQuick

// One stand-in page per workflow step, in the form the host's step table takes.
QtObject {
    id: pages

    readonly property Component pagem1: Component {
        StubPage {
            step: -1
        }
    }
    readonly property Component page0: Component {
        StubPage {
            step: 0
        }
    }
    readonly property Component page1: Component {
        StubPage {
            step: 1
        }
    }
    readonly property Component page2: Component {
        StubPage {
            step: 2
        }
    }
    readonly property Component page3: Component {
        StubPage {
            step: 3
        }
    }
    readonly property Component page4: Component {
        StubPage {
            step: 4
        }
    }
    readonly property Component page5: Component {
        StubPage {
            step: 5
        }
    }
    readonly property Component page6: Component {
        StubPage {
            step: 6
        }
    }

    readonly property var table: ({
            "-1": pages.pagem1,
            "0": pages.page0,
            "1": pages.page1,
            "2": pages.page2,
            "3": pages.page3,
            "4": pages.page4,
            "5": pages.page5,
            "6": pages.page6
    })
}
