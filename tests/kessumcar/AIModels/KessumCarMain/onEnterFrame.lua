--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Description...... : Frame 1 steps the resting car once and then three
--                      times, counting the checkpoint calls; frame 2 saves
--                      the screen; frames 3 to 47 drive the car forward a
--                      step a frame; frame 48 logs where it went and saves
--                      the screen; frame 50 quits.
--------------------------------------------------------------------------------

function KessumCarMain.onEnterFrame ( )
    local n = this.nFrames ( ) + 1
    this.nFrames ( n )
    local hCar = scene.getTaggedObject ( application.getCurrentUserScene ( ), "Car" )
    if ( n == 1 )
    then
        for i, nSteps in ipairs ( { 1, 3 } )
        do
            this.nCalls ( 0 )
            vornak.update ( nSteps, 1 )
            log.message ( string.format ( "KessumCar: %d steps, %d checkpoint calls, %d wheels on the ground, wheel 0 at %.2f",
                                          nSteps, this.nCalls ( ), vornak.carGetNumWheelsOnGround ( 0 ),
                                          vornak.carGetWheeCollision ( 0, 0 ) ) )
        end
    elseif ( n == 2 )
    then
        application.saveCurrentUserScreen ( "KessumCarStart.bmp", 0, 0 )
    elseif ( n <= 47 )
    then
        vornak.carUpdateControls ( 0, 0, 1, 0, 0, 0, 0, 0 )
        vornak.update ( 1, 1 )
    elseif ( n == 48 )
    then
        local x, y, z = object.getTranslation ( hCar, object.kGlobalSpace )
        log.message ( string.format ( "KessumCar: the car moved from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f)",
                                      this.nStartX ( ), this.nStartY ( ), this.nStartZ ( ), x, y, z ) )
        application.saveCurrentUserScreen ( "KessumCarEnd.bmp", 0, 0 )
    elseif ( n == 50 )
    then
        application.quit ( )
    end
end
