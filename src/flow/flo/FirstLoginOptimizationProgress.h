#pragma once
// The arithmetic of the first-login optimisation's progress bar: the
// one-second countdown over the allotted time, and the slide that runs the
// bar to full once the work is over. Pure functions; the pane and its run
// apply the results on the main thread.
//
// An allotted time of 0 has nothing to count down and a slide with fewer
// than one step has nothing to divide: both give a full bar at once.

struct FirstLoginOptimizationProgress {
    double timeRemaining = 0;  // seconds
    double progressValue = 0;  // 0 to 1

    // The slide takes one step for each 15 seconds that remain.
    static constexpr double kSecondsPerSlideStep = 15;

    // One tick of the countdown over `allotted` seconds, from `remaining`:
    // one second less, never below 0.
    static FirstLoginOptimizationProgress countdownTick(double remaining, double allotted);
    // The number of steps N of a slide from `remaining` seconds; the slide
    // shows N + 1 updates, i = 0 to N.
    static int slideSteps(double remaining);
    // Update i of a slide of `steps` steps that starts at `startRemaining`
    // seconds and at `startValue`.
    static FirstLoginOptimizationProgress slideStep(int i, int steps, double startRemaining, double startValue);
};
