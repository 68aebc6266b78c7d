#pragma once
// The writer's own pictures that no picture file ships: the project kind shown on the
// tool bar and the copy source's disc kind, drawn in code and registered under their
// resource numbers. A picture that ships keeps its place.
enum OstrelPicture {
    kPictureAudioProject = 1473,
    kPictureAudioDisc = 1474,
    kPictureCopyProject = 1475,
    kPictureDataDisc = 1484,
    kPictureDataProject = 1485,
    kPictureExtraProject = 1486,
    kPictureMixedProject = 1487,
};

void RegisterOstrelPictures();
