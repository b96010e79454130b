--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Author........... : Vantile demo
--  Description...... : Moves the camera (along its path, or by the keys held
--                      and the mouse), shows the frame rate and plays the
--                      landing sound of each crate that lands.
--------------------------------------------------------------------------------

function DemoMain.onEnterFrame ( )
    local nStep = application.getLastFrameTime ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    this.nTime ( this.nTime ( ) + nStep )
    local hCamera = application.getCurrentUserActiveCamera ( )

    if ( this.bFlyThrough ( ) )
    then
        -- A slow glide from the left towards the crossroads, looking at
        -- the crates with the sea behind them.
        local t = math.min ( this.nTime ( ) / this.nFlyTime ( ), 1 )
        object.setTranslation ( hCamera, -16 + 20 * t, 11 - 2 * t, 34 - 8 * t, object.kGlobalSpace )
        object.lookAt ( hCamera, 0, 2, -12, object.kGlobalSpace, 1 )
    else
        -- Arrows or WASD move, the mouse turns (see onMouseMove).
        local nSpeed = 12 * nStep
        local nForward = 0
        local nSide = 0
        if ( this.bForward ( ) ) then nForward = nForward + nSpeed end
        if ( this.bBack ( ) ) then nForward = nForward - nSpeed end
        if ( this.bRight ( ) ) then nSide = nSide + nSpeed end
        if ( this.bLeft ( ) ) then nSide = nSide - nSpeed end
        object.setRotation ( hCamera, this.nPitch ( ), this.nYaw ( ), 0, object.kGlobalSpace )
        object.translate ( hCamera, nSide, 0, -nForward, object.kLocalSpace )
    end

    if ( this.nFrames ( ) % 10 == 0 )
    then
        local hRate = hud.getComponent ( nil, "FrameRate" )
        if ( hRate )
        then
            hud.setLabelText ( hRate, math.roundToNearestInteger ( 1 / math.max ( nStep, 0.001 ) ) .. " fps" )
        end
    end

    -- A crate lands when its fall stops: it was falling faster than 3 m/s
    -- and now hardly moves down.
    local tCrates = this.tCrates ( )
    local tSpeeds = this.tFallSpeeds ( )
    for i = 0, table.getSize ( tCrates ) - 1
    do
        local hCrate = table.getAt ( tCrates, i )
        local vx, vy, vz = dynamics.getLinearVelocity ( hCrate, object.kGlobalSpace )
        if ( table.getAt ( tSpeeds, i ) < -3 and vy > -1 )
        then
            sound.play ( hCrate, 0, 1, false, 0.5 )
            log.message ( "Demo: a crate landed" )
        end
        table.setAt ( tSpeeds, i, vy )
    end
end
