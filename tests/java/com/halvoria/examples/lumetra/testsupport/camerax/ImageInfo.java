package com.halvoria.examples.lumetra.testsupport.camerax;

/** The shape of CameraX's image info: the rotation that turns the buffer upright. */
public interface ImageInfo {
    int getRotationDegrees();
}
