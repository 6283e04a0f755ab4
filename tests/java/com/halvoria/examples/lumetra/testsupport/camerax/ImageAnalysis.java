package com.halvoria.examples.lumetra.testsupport.camerax;

/** The shape of CameraX's image analysis use case: its analyzer interface. */
public final class ImageAnalysis {
    private ImageAnalysis() {}

    /** Receives each camera image; closes it when done. */
    public interface Analyzer {
        void analyze(ImageProxy image);
    }
}
