--------------------------------------------------------------------------------
--  Handler.......... : onFlyThroughEnd
--  Author........... : Vantile demo
--  Description...... : At the end of the camera's path: saves the screen,
--                      logs the fire's sparks and what the frame cost, and
--                      quits.
--------------------------------------------------------------------------------

function DemoMain.onFlyThroughEnd ( )
    application.saveCurrentUserScreen ( "DemoScreen.bmp", 0, 0 )
    local hCamera = application.getCurrentUserActiveCamera ( )
    log.message ( "Demo: camera field of view ", camera.getFieldOfView ( hCamera ),
                  " degrees, ", debug.getLastFrameTotalDrawCalls ( ), " draw calls in the last frame" )
    local hFire = scene.getTaggedObject ( application.getCurrentUserScene ( ), "Campfire" )
    local nSparks = sfx.getParticleEmitterAliveParticleCountAt ( hFire, 0 )
    log.message ( "Demo: the fire shows ", nSparks, " sparks" )
    local nFrameTime = math.trunc ( 1000 * this.nTime ( ) / math.max ( this.nFrames ( ), 1 ), 1 )
    log.message ( "Demo: ", math.trunc ( this.nTime ( ), 1 ), " seconds in the scene after ", this.nFrames ( ),
                  " frames (", nFrameTime, " ms a frame), quitting" )
    application.quit ( )
end
