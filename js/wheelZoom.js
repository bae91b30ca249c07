.pragma library

// The canvas zooms by the wheel's turn: by 1 - (angle in degrees / 360) of the view's scale per
// wheel event, so a 15 degree notch away from the user shows the photo about 4 % larger and one
// towards the user about 4 % smaller. The angle comes in eighths of a degree.
function factor(angleDelta) {
    return 1 - angleDelta.y / 8 / 360;
}
