// intro.as: the first frame's script of the welcome movie.
stop();
title = "Welcome to Mantaro";
playButton.onRelease = function() {
    gotoAndPlay("welcome");
};
